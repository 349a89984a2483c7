// Esc heard: the main window on the real services, the speaker's tones and the built-in
// synthesizer sounding on a private PulseAudio server whose null sink is recorded back on this
// process's clock. In every mode Esc pressed while a note sounds must leave the recording below
// -60 dBFS within 50 ms of the key, the output's own latency included: measured from the
// moment the key was pressed, placed on the recording, not from the run's first sound (which an
// auto-composition makes only at its first step).
#include "platform/midi/machine_midi_output.h"
#include "platform/realtime/steady_step_timing.h"
#include "platform/settings/ini_settings_store.h"
#include "sequencer/out.h"
#include "support/pulse_server.h"
#include "support/sound_rig.h"
#include "support/timed_recording.h"
#include "ui/main_window.h"
#include "ui/vowel_table_source.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>

namespace {

using ruvo::testing::TimedMonitorRecording;
using Clock = TimedMonitorRecording::Clock;

constexpr int kRate = TimedMonitorRecording::kRate;
/// -60 dBFS
constexpr float kSilence = 0.001f;
/// The goal: silent this long after the key, and the run returned.
constexpr double kStopBoundMs = 50.0;
/// How far past the key the recording is examined: a stop that misses the bound is measured.
constexpr std::chrono::milliseconds kHeardAfterKey{500};

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double ms(std::int64_t frames) {
    return 1000.0 * static_cast<double>(frames) / kRate;
}

/// The last sample above -60 dBFS in [from, to); -1 when there is none.
std::int64_t lastSounding(const std::vector<float> &samples, std::int64_t from, std::int64_t to) {
    to = std::min<std::int64_t>(to, static_cast<std::int64_t>(samples.size()));
    for (std::int64_t i = to - 1; i >= std::max<std::int64_t>(from, 0); --i) {
        if (std::fabs(samples[static_cast<std::size_t>(i)]) > kSilence)
            return i;
    }
    return -1;
}

/// A run of the main window and how it is started: the poem (empty: the window's own), the
/// mode, the command clicked (an auto-composition is first composed by a melody run), and when
/// Esc is pressed after the click, while a note sounds on that the key must cut short.
struct StopCase {
    const char *name;
    const char *poem;
    bool midi;
    const char *command;
    int escapeAtMs;
};

void PrintTo(const StopCase &run, std::ostream *out) {
    *out << run.name;
}

class HeardStop : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override {
        if (!m_rig.start())
            GTEST_FAIL() << "the private PulseAudio server did not start";
        ASSERT_TRUE(m_settings.isValid());
        m_store = std::make_unique<ruvo::IniSettingsStore>(m_settings.path());
        m_tables = std::make_unique<ruvo::ui::StoredVowelTableSource>(m_store.get(), [] {});
        ruvo::MachineMidiOptions midi;
        midi.backends = {QStringLiteral("synth")};
        midi.audio = m_rig.audio;
        m_midi = ruvo::makeMachineMidiOutput(midi);
        m_form = std::make_unique<ruvo::ui::Form1>(
            ruvo::ui::Form1Context{*m_rig.services, *m_tables, *m_midi, m_store.get(), {}}, 96);
        m_form->xo().setStepTiming(std::make_shared<ruvo::RealtimeStepTiming>());
        m_form->show();
    }

    void click(const char *name) { m_form->findChild<QPushButton *>(QLatin1String(name))->click(); }

    /// Clicks `command`, presses Esc `afterMs` later, and returns how long the recording still
    /// sounds after the key, on the sink's clock.
    double soundAfterStop(const char *command, int afterMs) {
        TimedMonitorRecording recording(m_rig.server);
        EXPECT_TRUE(recording.waitUntilRecording()) << "the recorder did not start";
        Clock::time_point pressed;
        QTimer::singleShot(afterMs, m_form.get(), [&] {
            pressed = Clock::now();
            QTest::keyClick(m_form.get(), Qt::Key_Escape);
        });
        click(command);
        const Clock::time_point returned = Clock::now();
        EXPECT_TRUE(recording.waitUntilRecorded(pressed + kHeardAfterKey));
        const std::vector<float> samples = recording.stop();
        EXPECT_LT(msBetween(pressed, returned), kStopBoundMs) << "the run returns at once";

        const std::int64_t key = recording.sampleAt(pressed);
        const std::int64_t end = recording.sampleAt(pressed + kHeardAfterKey);
        EXPECT_GE(lastSounding(samples, key - kRate / 10, key), 0)
            << "nothing sounded in the 100 ms before the key: the stop was not heard";
        const std::int64_t last = lastSounding(samples, key, end);
        const double after = last < 0 ? 0.0 : ms(last + 1 - key);
        std::printf("silent %.1f ms after Esc on the sink's clock; the run returned %.1f ms after "
                    "it\n",
                    after, msBetween(pressed, returned));
        return after;
    }

    ruvo::testing::SoundRig m_rig;
    QTemporaryDir m_settings;
    std::unique_ptr<ruvo::IniSettingsStore> m_store;
    std::unique_ptr<ruvo::ui::StoredVowelTableSource> m_tables;
    std::unique_ptr<ruvo::MidiOutput> m_midi;
    std::unique_ptr<ruvo::ui::Form1> m_form;
};

TEST_P(HeardStop, EscapeWhileANoteSoundsSilencesTheSinkWithin50Ms) {
    const StopCase &run = GetParam();
    if (*run.poem)
        m_form->findChild<QPlainTextEdit *>(QStringLiteral("Text1"))
            ->setPlainText(QString::fromUtf8(run.poem));
    click("Command1");
    if (run.midi)
        m_form->findChild<QRadioButton *>(QStringLiteral("Option2"))->click();
    if (QLatin1String(run.command) == QLatin1String("Command5")) {
        // the melody run composes the accompaniment; its last note would ring on into the
        // recording, and Esc silences it too
        click("Command2");
        QTest::keyClick(m_form.get(), Qt::Key_Escape);
        ASSERT_TRUE(m_form->findChild<QPushButton *>(QStringLiteral("Command5"))->isEnabled());
    }
    const double after = soundAfterStop(run.command, run.escapeAtMs);
    EXPECT_LT(after, kStopBoundMs) << "sound went on " << after << " ms after Esc";
}

// The window's poem starts 250, 500, 250, 250 and 500 ms notes: 1.5 s in, the fifth has 250 ms
// to go. A short melody in MIDI mode composes an accompaniment of a few seconds, its notes on
// 150 ms steps.
INSTANTIATE_TEST_SUITE_P(
    Modes, HeardStop,
    ::testing::Values(StopCase{"SpeakerMelody", "", false, "Command2", 1500},
                      StopCase{"MidiMelody", "", true, "Command2", 1500},
                      StopCase{"AutoComposition", "ма'ма мы'ла ра'му, ма'ма мы'ла ра'му\n", true,
                               "Command5", 1000}),
    [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

} // namespace
