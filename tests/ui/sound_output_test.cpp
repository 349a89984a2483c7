// The main window on a sound output that cannot open (no PulseAudio server, no JACK server,
// the silent API chosen): its runs go on silent, and it says once, while the first of them
// plays, why nothing sounds.

#include "interfaces/sound_output_status.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_tone_sink.h"
#include "platform/midi/machine_midi_output.h"
#include "platform/null/null_midi_output.h"
#include "platform/realtime/realtime_sound_services.h"
#include "platform/settings/ini_settings_store.h"
#include "platform/synth/sound_font.h"
#include "support/fake_services.h"
#include "ui/main_window.h"
#include "ui/vowel_table_source.h"

#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <pulse/def.h>
#include <pulse/error.h>

using namespace ruvo;
using ruvo::testing::FakeServices;

namespace {

/// Environment variables set for the life of this object, then put back as they were.
class ScopedEnvironment {
public:
    void set(const char *name, const QByteArray &value) {
        m_saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char *name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> m_saved;
};

/// A sound output that cannot open, and what the window should say of it.
struct Silence {
    const char *situation;
    const char *api;
    /// The main window's MIDI device 0 is the built-in synthesizer, which tries the output as
    /// the window loads; else no device is there and the first tone tries it.
    bool synthesizer;
    bool midiModeFirst;
    QString says;
};

class NoSoundOutputTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    /// Where the test points the sound servers' clients: at nothing.
    void pointServersAtNothing(ScopedEnvironment &environment) {
        environment.set("PULSE_SERVER",
                        "unix:" + m_folder.filePath(QStringLiteral("no-socket")).toUtf8());
        environment.set("JACK_DEFAULT_SERVER", "ruvo-no-server-" + QByteArray::number(getpid()));
        environment.set("JACK_NO_START_SERVER", "1");
    }

    QTemporaryDir m_folder;
};

QList<QMessageBox *> soundMessages(QWidget &window) {
    return window.findChildren<QMessageBox *>(QStringLiteral("SoundOutputMessage"));
}

TEST_F(NoSoundOutputTest, TheWindowSaysOnceWhyNothingSounds) {
    const QString pulseReason = QString::fromUtf8(pa_strerror(PA_ERR_CONNECTIONREFUSED));
    const QString advice = QStringLiteral(
        "Чтобы мелодия зазвучала, запустите звуковой сервер (PulseAudio или JACK) или подключите "
        "звуковую карту и откройте программу заново.");
    const Silence cases[] = {
        {"no PulseAudio server, a Beep run first", "pulse", false, false,
         QStringLiteral("PulseAudio: звуковой сервер недоступен (%1).\n").arg(pulseReason) +
             advice},
        {"no PulseAudio server, the synthesizer's Midi run first", "pulse", true, true,
         QStringLiteral("PulseAudio: звуковой сервер недоступен (%1).\n").arg(pulseReason) +
             advice},
        {"no JACK server, a Beep run first", "jack", false, false,
         QStringLiteral("JACK: звуковой сервер недоступен.\n") + advice},
        {"the silent API chosen, a Midi run first", "null", true, true,
         QStringLiteral("При запуске выбран вывод без звука (--audio null).")},
    };
    for (const Silence &c : cases) {
        SCOPED_TRACE(c.situation);
        ScopedEnvironment environment;
        pointServersAtNothing(environment);
        // as the program makes them
        const auto audio = std::make_shared<AudioOutput>(QLatin1String(c.api));
        AudioToneSink tones(*audio);
        RealtimeSoundServices realServices(&tones);
        FakeServices services(realServices);
        MachineMidiOptions midiOptions;
        midiOptions.backends = {QStringLiteral("synth")};
        midiOptions.audio = audio;
        midiOptions.soundFont = chooseSoundFont({}).path;
        const std::unique_ptr<MidiOutput> midi =
            c.synthesizer ? std::unique_ptr<MidiOutput>(makeMachineMidiOutput(midiOptions))
                          : std::make_unique<NullMidiOutput>();
        QTemporaryDir settings;
        IniSettingsStore store(settings.path());
        ui::StoredVowelTableSource tables(&store, [] {});
        ui::Form1Context context{services, tables, *midi, nullptr, {}};
        context.soundOutput = audio.get();
        ui::Form1 window(context, 96);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(soundMessages(window).isEmpty()) << "nothing is told before a run";

        window.findChild<QPlainTextEdit *>(QStringLiteral("Text1"))
            ->setPlainText(QStringLiteral("Ма'ма мы'ла ра'му"));
        window.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        // the shortest notes: the runs take real time
        auto *tempo = window.findChild<QScrollBar *>(QStringLiteral("HScroll1"));
        tempo->setValue(tempo->minimum());
        const qsizetype entries = window.noteList().size();
        ASSERT_GE(entries, 3);
        // the entry that plays when the message is first there
        int toldAt = -1;
        auto *list = window.findChild<QListView *>(QStringLiteral("List1"));
        services.onYield = [&](const ruvo::testing::YieldPoint &) {
            if (toldAt < 0 && !soundMessages(window).isEmpty())
                toldAt = list->currentIndex().row();
        };
        const auto play = [&](bool midiMode) {
            window.findChild<QRadioButton *>(midiMode ? "Option2" : "Option1")->click();
            window.findChild<QPushButton *>(QStringLiteral("Command2"))->click();
        };
        play(c.midiModeFirst);
        const QList<QMessageBox *> told = soundMessages(window);
        ASSERT_EQ(told.size(), 1);
        EXPECT_GE(toldAt, 0);
        EXPECT_LE(toldAt, 1) << "told as the run begins, not at its end";
        EXPECT_EQ(told[0]->text(), QStringLiteral("Звука нет: звуковой вывод не удалось открыть. "
                                                  "Мелодия играется дальше без звука."));
        EXPECT_EQ(told[0]->informativeText(), c.says);
        EXPECT_FALSE(told[0]->isModal()) << "the run goes on under it";
        told[0]->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // every later run, in either mode, and the auto-composition are silent without a word
        play(!c.midiModeFirst);
        play(c.midiModeFirst);
        window.findChild<QPushButton *>(QStringLiteral("Command5"))->click();
        EXPECT_TRUE(soundMessages(window).isEmpty());
        services.onYield = nullptr;
    }
}

} // namespace
