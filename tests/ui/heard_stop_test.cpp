// Esc heard: the main window on the real services, the speaker's tones and the built-in
// synthesizer sounding on a private PulseAudio server whose null sink is recorded back. A stop
// one second into a run must leave the recording below -60 dBFS within 50 ms.
#include "platform/midi/machine_midi_output.h"
#include "platform/realtime/steady_step_timing.h"
#include "platform/settings/ini_settings_store.h"
#include "sequencer/out.h"
#include "support/pulse_server.h"
#include "support/signal_analysis.h"
#include "support/sound_rig.h"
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

namespace {

using ruvo::testing::MonitorRecording;
using Clock = std::chrono::steady_clock;

constexpr int kRate = MonitorRecording::kRate;
/// -60 dBFS
constexpr float kSilence = 0.001f;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

/// The first and the last sample above -60 dBFS; both 0 in silence.
std::pair<std::size_t, std::size_t> soundingSpan(const std::vector<float> &samples) {
    std::size_t first = 0, last = 0;
    bool found = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > kSilence) {
            if (!found)
                first = i;
            found = true;
            last = i;
        }
    }
    return {first, last};
}

class HeardStop : public ::testing::Test {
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
            ruvo::ui::Form1Context{*m_rig.services, *m_tables, *m_midi, m_store.get()}, 96);
        m_form->xo().setStepTiming(std::make_shared<ruvo::RealtimeStepTiming>());
        m_form->show();
    }

    void click(const char *name) { m_form->findChild<QPushButton *>(QLatin1String(name))->click(); }

    /// Clicks `command`, presses Esc `afterMs` later, and returns how long the recording
    /// still sounds after the key, measured from its first sound (whose latency the stop's own
    /// latency matches).
    double soundAfterStop(const char *command, int afterMs) {
        MonitorRecording recording(m_rig.server);
        EXPECT_TRUE(recording.waitUntilRecording());
        Clock::time_point started, stopped;
        QTimer::singleShot(afterMs, m_form.get(), [&] {
            stopped = Clock::now();
            QTest::keyClick(m_form.get(), Qt::Key_Escape);
        });
        started = Clock::now();
        click(command);
        const Clock::time_point returned = Clock::now();
        QTest::qWait(600); // the sink plays out what it holds
        const std::vector<float> samples = recording.stop();
        EXPECT_LT(msBetween(stopped, returned), 50.0) << "the run returns at once";
        const auto [first, last] = soundingSpan(samples);
        EXPECT_GT(last, first) << "nothing was heard";
        const double heardMs = 1000.0 * static_cast<double>(last - first) / kRate;
        const double after = heardMs - msBetween(started, stopped);
        std::printf("heard %.1f ms after Esc; the run returned %.1f ms after it\n", after,
                    msBetween(stopped, returned));
        return after;
    }

    ruvo::testing::SoundRig m_rig;
    QTemporaryDir m_settings;
    std::unique_ptr<ruvo::IniSettingsStore> m_store;
    std::unique_ptr<ruvo::ui::StoredVowelTableSource> m_tables;
    std::unique_ptr<ruvo::MidiOutput> m_midi;
    std::unique_ptr<ruvo::ui::Form1> m_form;
};

} // namespace

TEST_F(HeardStop, EscapeOneSecondIntoASpeakerRunSilencesIt) {
    click("Command1");
    const double after = soundAfterStop("Command2", 1000);
    EXPECT_LT(after, 50.0) << "sound went on " << after << " ms after Esc";
}

TEST_F(HeardStop, EscapeOneSecondIntoAnAutoCompositionSilencesIt) {
    // a short melody in MIDI mode composes an accompaniment of a few seconds
    m_form->findChild<QPlainTextEdit *>(QStringLiteral("Text1"))
        ->setPlainText(QStringLiteral("ма'ма мы'ла ра'му, ма'ма мы'ла ра'му\n"));
    click("Command1");
    m_form->findChild<QRadioButton *>(QStringLiteral("Option2"))->click();
    click("Command2");
    // the melody's last note would ring on into the recording: Esc silences it too
    QTest::keyClick(m_form.get(), Qt::Key_Escape);
    QTest::qWait(300);
    ASSERT_TRUE(m_form->findChild<QPushButton *>(QStringLiteral("Command5"))->isEnabled());
    const double after = soundAfterStop("Command5", 1000);
    EXPECT_LT(after, 50.0) << "sound went on " << after << " ms after Esc";
}
