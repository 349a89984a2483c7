#pragma once
// Shared by the settings window tests: the window's instance on the virtual clock with a
// settings folder of its own, tones and MIDI messages recorded as trace lines, and a hook that
// runs at the yields as a window event would.

#include "platform/midi/machine_midi_output.h"
#include "platform/settings/ini_settings_store.h"
#include "platform/trace/trace_log.h"
#include "platform/trace/trace_midi_output.h"
#include "platform/trace/tracing_sound_services.h"
#include "sequencer/out.h"
#include "support/fake_services.h"
#include "ui/picture_box.h"
#include "ui/settings_window.h"
#include "ui/settings_window_instance.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace ruvo::testing {

/// The tracer's MIDI device, also noting when the device is opened and closed.
class NotingTraceOutput final : public MidiOutput {
public:
    NotingTraceOutput(SoundServices &clock, TraceLog &log) : m_log(log), m_trace(clock, log) {}
    int deviceCount() override { return m_trace.deviceCount(); }
    QString deviceName(int index) override { return m_trace.deviceName(index); }
    bool open(int index) override {
        m_log.write(0, QStringLiteral("open %1").arg(index));
        return m_trace.open(index);
    }
    void close() override {
        m_log.write(0, QStringLiteral("close"));
        m_trace.close();
    }
    bool sendShortMessage(std::uint32_t message) override {
        return m_trace.sendShortMessage(message);
    }

private:
    TraceLog &m_log;
    TraceMidiOutput m_trace;
};

/// Sends `text` to `target` as one key press and release, as a keyboard layout would.
inline void typeText(QWidget *target, const QString &text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

/// Lets windows that were closed go away.
inline void dropClosedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_settings.isValid());
        m_savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        store = std::make_unique<IniSettingsStore>(storeFolder());
        midiFactory = [this] { return std::make_unique<NotingTraceOutput>(services, log); };
    }

    void TearDown() override {
        m_instance.reset();
        dropClosedWindows();
        QLocale::setDefault(m_savedLocale);
    }

    QString storeFolder() const { return m_settings.path() + QStringLiteral("/store"); }

    /// A store of its own on the same folder, as the next start of the program reads it.
    QString stored(const QString &section, const QString &key) {
        IniSettingsStore fresh(storeFolder());
        return fresh.read(QStringLiteral("Zeda"), section, key);
    }

    /// The owner of the window, made on first use with what the test set up so far.
    ui::SettingsWindowInstance &instance() {
        if (!m_instance)
            m_instance = std::make_unique<ui::SettingsWindowInstance>(
                ui::Form2Context{*store, [this] { return midiFactory(); }, services, {}, 96});
        return *m_instance;
    }

    /// The window's instance, made hidden with its load when there is none.
    ui::Form2 &form() {
        if (!instance().form())
            instance().currentTable();
        ui::Form2 *f = instance().form();
        EXPECT_NE(f, nullptr);
        return *f;
    }

    template <typename W> W *child(const QString &name) {
        W *w = form().findChild<W *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    template <typename W> W *child(const char *name) { return child<W>(QLatin1String(name)); }
    template <typename W> W *row(const char *base, int index) {
        return child<W>(QLatin1String(base) + u'_' + QString::number(index));
    }

    QString text(const char *name) {
        if (auto *label = form().findChild<QLabel *>(QLatin1String(name)))
            return label->text();
        if (auto *edit = form().findChild<QLineEdit *>(QLatin1String(name)))
            return edit->text();
        if (auto *combo = form().findChild<QComboBox *>(QLatin1String(name)))
            return combo->currentText();
        ADD_FAILURE() << "no control " << name;
        return {};
    }

    void click(const char *name) {
        auto *button = child<QPushButton>(name);
        if (button)
            button->click();
    }

    /// Selects the entries of the calculator's three lists, in that order.
    void selectNote(int note, int octave, int length) {
        child<QComboBox>("Combo1")->setCurrentIndex(note);
        child<QComboBox>("Combo2")->setCurrentIndex(octave);
        child<QComboBox>("Combo3")->setCurrentIndex(length);
    }

    /// Clicks "Проиграть ноту" and gives the trace lines of the click, their clock readings
    /// made relative to its start, with the clock reading when the click returned.
    struct Played {
        QStringList lines;
        std::uint32_t returnedAfterMs = 0;
    };
    Played playNote() {
        lines.clear();
        const std::uint32_t start = services.clockMs();
        click("Command1");
        Played played;
        played.returnedAfterMs = services.clockMs() - start;
        for (const QString &line : std::as_const(lines)) {
            const std::uint32_t at = line.section(u' ', 0, 0).toUInt();
            played.lines << QString::number(at - start) + u' ' + line.section(u' ', 1);
        }
        return played;
    }

    QStringList lines;
    TraceLog log{[this](const QString &line) { lines << line; }};
    /// Virtual time with a hook at each yield; `services` writes every tone and sleep to the
    /// trace on it.
    FakeServices clock;
    TracingSoundServices services{clock, log};
    std::unique_ptr<IniSettingsStore> store;
    std::function<std::unique_ptr<MidiOutput>()> midiFactory;

private:
    QTemporaryDir m_settings;
    QLocale m_savedLocale;
    std::unique_ptr<ui::SettingsWindowInstance> m_instance;
};

} // namespace ruvo::testing
