// The MIDI save of the note list after the settings window has been opened and closed, again
// and again, as the window program is made: both windows on the real services, the main
// window's sequencer and the settings window's each on a device list of its own whose first
// device is the built-in synthesizer, sounding on a private PulseAudio server.
#include "support/pulse_server.h"

#include "export/music_export.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_tone_sink.h"
#include "platform/midi/machine_midi_output.h"
#include "platform/realtime/realtime_sound_services.h"
#include "platform/realtime/steady_step_timing.h"
#include "platform/settings/ini_settings_store.h"
#include "sequencer/out.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"
#include "ui/settings_window_instance.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace std::chrono_literals;

/// The window program's parts, wired as its main() wires them.
class WindowProgram {
public:
    explicit WindowProgram(const QString &settingsFolder)
        : m_audio(std::make_shared<ruvo::AudioOutput>(QStringLiteral("pulse"))), m_tones(*m_audio),
          m_services(&m_tones), m_midiOptions(midiOptions(m_audio)),
          m_midi(ruvo::makeMachineMidiOutput(m_midiOptions)), m_store(settingsFolder),
          m_settingsWindow(ruvo::ui::Form2Context{
              m_store, [options = m_midiOptions] { return ruvo::makeMachineMidiOutput(options); },
              m_services, std::make_shared<ruvo::MillisecondSleepStepTiming>()}),
          m_window({m_services, m_settingsWindow, *m_midi, &m_store, {}, &m_exports}) {
        m_settingsWindow.setParentWindow(&m_window);
        QObject::connect(&m_window, &ruvo::ui::Form1::settingsWindowRequested, &m_settingsWindow,
                         &ruvo::ui::SettingsWindowInstance::showWindow);
        m_window.xo().setStepTiming(std::make_shared<ruvo::RealtimeStepTiming>());
        m_window.show();
    }

    ruvo::ui::Form1 &window() { return m_window; }
    ruvo::AudioOutput &audio() { return *m_audio; }
    ruvo::MachineMidiOutput &midi() { return *m_midi; }
    ruvo::ui::SettingsWindowInstance &settingsWindow() { return m_settingsWindow; }

private:
    static ruvo::MachineMidiOptions midiOptions(std::shared_ptr<ruvo::AudioOutput> audio) {
        ruvo::MachineMidiOptions options;
        options.audio = std::move(audio);
        options.backends = {QStringLiteral("synth"), QStringLiteral("null")};
        return options;
    }

    std::shared_ptr<ruvo::AudioOutput> m_audio;
    ruvo::AudioToneSink m_tones;
    ruvo::RealtimeSoundServices m_services;
    ruvo::MachineMidiOptions m_midiOptions;
    std::unique_ptr<ruvo::MachineMidiOutput> m_midi;
    ruvo::IniSettingsStore m_store;
    ruvo::FileExport m_exports;
    ruvo::ui::SettingsWindowInstance m_settingsWindow;
    ruvo::ui::Form1 m_window;
};

template <typename W> W *child(QWidget &parent, const char *name) {
    return parent.findChild<W *>(QLatin1String(name));
}

/// A click where `widget` shows `at`, delivered to its window as the window system delivers
/// it (so a right click also makes the context menu event).
void click(QWidget *widget, Qt::MouseButton button, QPoint at) {
    QWidget *top = widget->window();
    const QPoint inWindow = widget->mapTo(top, at);
    QTest::mouseMove(top->windowHandle(), inWindow);
    QTest::mouseClick(top->windowHandle(), button, {}, inWindow);
}

void click(QWidget *widget) {
    click(widget, Qt::LeftButton, widget->rect().center());
}

/// Runs the window's events for `time`, as the program's own loop would.
void runEvents(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

class ExportAfterSettings : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_server.started())
            GTEST_FAIL() << "the private PulseAudio server did not start";
        ASSERT_TRUE(m_folder.isValid());
        m_server.useInThisProcess();
        m_program = std::make_unique<WindowProgram>(m_folder.filePath(QStringLiteral("store")));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_program->window()));
        // The main window's sequencer has opened the built-in synthesizer on the server.
        ASSERT_EQ(m_program->midi().deviceName(0), QStringLiteral("synth"));
        ASSERT_TRUE(m_program->audio().ensureOpen());
        // The save question is answered as a user answers the file dialog: a moment in a
        // modal loop of its own, then the path.
        m_program->window().setSavePathQuestion(
            [this](const QString &, const QString &, const QString &, const QString &) {
                runEvents(20ms);
                return m_folder.filePath(QStringLiteral("мелодия.mid"));
            });
    }

    /// One round of the user's steps: convert, open and close "Настройки", save the melody
    /// as MIDI from the note list's context menu.
    void round() {
        ruvo::ui::Form1 &window = m_program->window();
        click(child<QPushButton>(window, "Command1"));
        ASSERT_FALSE(window.converting());

        QAction *settings = window.findChild<QAction *>(QStringLiteral("Nastrojka"));
        ASSERT_NE(settings, nullptr);
        click(window.menuBar(), Qt::LeftButton,
              window.menuBar()->actionGeometry(settings).center());
        ruvo::ui::Form2 *form = m_program->settingsWindow().form();
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        runEvents(20ms);
        form->close();
        runEvents(20ms);
        // Gone with its device: the save below makes and loads a new one to read the table.
        ASSERT_EQ(m_program->settingsWindow().form(), nullptr);

        auto *list = child<QListView>(window, "List1");
        ASSERT_NE(list, nullptr);
        const QRect first = list->visualRect(list->model()->index(0, 0));
        click(list->viewport(), Qt::RightButton, first.center());
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction *save = menu->findChild<QAction *>(QStringLiteral("SaveMelodyMidi"));
        ASSERT_NE(save, nullptr);
        click(menu, Qt::LeftButton, menu->actionGeometry(save).center());

        QFile saved(m_folder.filePath(QStringLiteral("мелодия.mid")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return saved.exists(); }, 10000));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_TRUE(saved.readAll().startsWith("MThd"));
        saved.close();
        // The settings window made for the save loads its sound font meanwhile; the next
        // round's close of that window may come while the load is still in flight.
        runEvents(50ms);
        saved.remove();
    }

    void runRounds(int count) {
        for (int i = 0; i < count && !HasFatalFailure(); ++i) {
            SCOPED_TRACE("round " + std::to_string(i));
            round();
        }
    }

    ruvo::testing::PulseServer m_server;
    QTemporaryDir m_folder;
    std::unique_ptr<WindowProgram> m_program;
};

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer makes each round about ten times slower.
constexpr int kRounds = 40;
#else
constexpr int kRounds = 200;
#endif

TEST_F(ExportAfterSettings, MidiSaveAfterTheSettingsWindowWasClosedRepeatedly) {
    runRounds(kRounds);
}

// The reliability run (scripts/reliability): a thousand rounds.
TEST_F(ExportAfterSettings, DISABLED_MidiSaveAfterTheSettingsWindowWasClosedAThousandTimes) {
    runRounds(1000);
}

} // namespace
