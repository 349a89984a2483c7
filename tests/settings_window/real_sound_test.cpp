// "Проиграть ноту" heard end to end: the settings window on the real services, the speaker on
// the audio output and XO1 on the built-in synthesizer, both sounding on a private PulseAudio
// server whose null sink is recorded back and measured. Only the recording is measured; no
// wall-clock time is asserted.
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_tone_sink.h"
#include "platform/midi/machine_midi_output.h"
#include "platform/null/null_midi_output.h"
#include "platform/realtime/realtime_sound_services.h"
#include "platform/realtime/steady_step_timing.h"
#include "platform/settings/ini_settings_store.h"
#include "sequencer/out.h"
#include "support/pulse_server.h"
#include "support/signal_analysis.h"
#include "support/sound_rig.h"
#include "ui/settings_window.h"
#include "ui/settings_window_instance.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using ruvo::testing::MonitorRecording;
using ruvo::testing::PulseServer;
using ruvo::testing::Span;

// The recorder's own rate serves as the one rate of this file, so span positions, durations and
// frequencies all refer to the same samples.
constexpr int kRate = MonitorRecording::kRate;
constexpr double kSamplesPerMs = kRate / 1000.0;
constexpr float kThreshold = 0.01f;
// 10 ms expressed in samples, because spans are counted in samples and not in time.
const std::size_t kBridge = kRate / 100;

double ms(std::size_t samples) {
    return static_cast<double>(samples) / kSamplesPerMs;
}

// Cuts 20 ms off both ends, so that the start and the stop of a tone do not blur its measured
// frequency. The span has to be longer than 40 ms, or the begin would pass the end; a 125 ms tone
// leaves 85 ms to measure.
Span middleOf(Span sound) {
    const auto margin = static_cast<std::size_t>(20 * kSamplesPerMs);
    return {sound.begin + margin, sound.end - margin};
}

class CalculatorSound : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use the
        // services and the store without checking them.
        if (!m_rig.start())
            GTEST_FAIL() << "the private PulseAudio server did not start";
        ASSERT_TRUE(m_settings.isValid());
        store = std::make_unique<ruvo::IniSettingsStore>(m_settings.path());
    }

    // Dereferences the store and the services, so it can be called only after SetUp has filled
    // both.
    ruvo::ui::Form2Context context(ruvo::ui::MidiOutputFactory midi) {
        return {*store, std::move(midi), *services,
                std::make_shared<ruvo::MillisecondSleepStepTiming>(), 96};
    }

    // Declared first because the references below bind to its members, and destroyed last. The
    // store goes before its temporary folder, and the window's owner, a local of each test, goes
    // before all of them.
    ruvo::testing::SoundRig m_rig;
    PulseServer &m_server = m_rig.server;
    QTemporaryDir m_settings;
    // A reference to the rig's pointer and not a copy, so it shows whatever the rig holds at the
    // time of use, even though it is bound before the rig starts.
    std::shared_ptr<ruvo::AudioOutput> &audio = m_rig.audio;
    std::unique_ptr<ruvo::RealtimeSoundServices> &services = m_rig.services;
    std::unique_ptr<ruvo::IniSettingsStore> store;
};

} // namespace

TEST_F(CalculatorSound, SpeakerSoundsTheShownNoteForItsLength) {
    // With the null MIDI output in place, the sound measured here can come only from the speaker.
    ruvo::ui::SettingsWindowInstance owner(
        context([] { return std::make_unique<ruvo::NullMidiOutput>(); }));
    owner.showWindow();
    ruvo::ui::Form2 *window = owner.form();
    ASSERT_NE(window, nullptr);
    // "Фа-диез", "малая", "1/4 ноты": 4F#2, 184.997 Hz shown, 185 Hz for 125 ms; then "Ля",
    // "первая", "целая нота": 440 Hz for 500 ms.
    window->findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentIndex(6);
    window->findChild<QComboBox *>(QStringLiteral("Combo2"))->setCurrentIndex(1);
    window->findChild<QComboBox *>(QStringLiteral("Combo3"))->setCurrentIndex(2);
    auto *command1 = window->findChild<QPushButton *>(QStringLiteral("Command1"));

    // The recording starts after the lists are set and is waited for before the click; otherwise
    // the beginning of the first note could be lost and its length come out short.
    MonitorRecording recording(m_server);
    ASSERT_TRUE(recording.waitUntilRecording());
    command1->click();
    // The pause puts silence between the notes. Even counted from the start of the 125 ms note it
    // leaves about 75 ms, far more than the 10 ms of kBridge, so two spans can be told apart.
    services->sleep(200);
    window->findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentIndex(9);
    window->findChild<QComboBox *>(QStringLiteral("Combo2"))->setCurrentIndex(2);
    window->findChild<QComboBox *>(QStringLiteral("Combo3"))->setCurrentIndex(0);
    command1->click();
    const std::vector<float> samples = recording.stop();

    const auto sounds = ruvo::testing::soundSpans(samples, kThreshold, kBridge);
    // Fatal, because both spans are indexed below.
    ASSERT_EQ(sounds.size(), 2u);
    // Accepts 85 to 165 ms, which still rejects a note of half or twice the length.
    EXPECT_NEAR(ms(sounds[0].length()), 125.0, 40.0);
    // The neighbouring semitones lie near 174.6 and 196 Hz, so 3 Hz is narrow enough to reject a
    // note that is one step off.
    EXPECT_NEAR(ruvo::testing::strongestFrequency(samples, middleOf(sounds[0]), kRate, 100, 4000),
                185.0, 3.0);
    EXPECT_NEAR(ms(sounds[1].length()), 500.0, 40.0);
    EXPECT_NEAR(ruvo::testing::strongestFrequency(samples, middleOf(sounds[1]), kRate, 100, 4000),
                440.0, 3.0);
}

TEST_F(CalculatorSound, MidiPlaysTheNoteOnTheBuiltInSynthesizer) {
    const QString font = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!QFile::exists(font))
        GTEST_SKIP() << "no General MIDI sound font installed";
    qputenv("OMP_NUM_THREADS", "1");
    // Only the synthesizer is allowed as a back end, and it plays through the rig's audio output,
    // so its sound arrives at the sink being recorded.
    ruvo::ui::SettingsWindowInstance owner(context([this, font] {
        ruvo::MachineMidiOptions options;
        options.backends = {QStringLiteral("synth")};
        options.soundFont = font;
        options.audio = audio;
        return std::unique_ptr<ruvo::MidiOutput>(ruvo::makeMachineMidiOutput(options));
    }));
    owner.showWindow();
    ruvo::ui::Form2 *window = owner.form();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->xo1(), nullptr);
    EXPECT_EQ(window->xo1()->XO_Loud(), 100) << "the synthesizer was not opened";
    // Switches the button from the speaker, which is selected when the window opens, to MIDI.
    window->findChild<QRadioButton *>(QStringLiteral("Option2"))->setChecked(true);

    MonitorRecording recording(m_server);
    ASSERT_TRUE(recording.waitUntilRecording());
    // 2C3 as the window opens: MIDI note 60.
    window->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    services->sleep(800);
    const std::vector<float> samples = recording.stop();

    const auto sounds = ruvo::testing::soundSpans(samples, kThreshold, kBridge);
    ASSERT_FALSE(sounds.empty()) << "nothing reached the sink";
    // Looks at no more than the first half second, since how long a piano note rings is not under
    // test. The 100 ms minimum gives a resolution of about 10 Hz, enough to separate C4 from B3,
    // which is 14.7 Hz lower.
    const Span first{sounds[0].begin, std::min(sounds[0].end, sounds[0].begin + kRate / 2)};
    ASSERT_GT(first.length(), static_cast<std::size_t>(kRate / 10));
    // A piano's second partial may be its strongest: the note is C4 when its strongest
    // frequency is C4 or C5 and C4 stands well above its neighbours B3 and C#4.
    const double strongest = ruvo::testing::strongestFrequency(samples, first, kRate, 200, 600);
    EXPECT_TRUE(std::abs(strongest - 261.63) < 3.0 || std::abs(strongest - 523.25) < 3.0)
        << strongest;
    const auto power = [&](double hz) {
        return ruvo::testing::goertzelPower(samples, first, hz, kRate);
    };
    // Ten times the power is 10 dB. These two comparisons also guard against a note one octave too
    // high, which the check of the strongest frequency alone would accept.
    EXPECT_GT(power(261.63), 10 * power(246.94));
    EXPECT_GT(power(261.63), 10 * power(277.18));
}
