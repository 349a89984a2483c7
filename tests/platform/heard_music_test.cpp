// The melody in MIDI mode and the auto-composition on the built-in synthesizer, recorded from
// a private sound server: the notes are heard where they are played.

#include "cli_recording.h"
#include "support/pulse_server.h"
#include "support/signal_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

using ruvo::testing::MonitorRecording;

constexpr int kRate = MonitorRecording::kRate;
constexpr std::size_t kFrame = kRate / 100; // 10 ms

const QString kSample = QStringLiteral(RUVO_TEST_DATA_DIR "/sample_poem.txt");
const QString kAccompaniment = QStringLiteral(RUVO_TEST_DATA_DIR "/sample_accompaniment.txt");

std::vector<float> record(const QStringList &args) {
    return ruvo::testing::recordCliRun(args);
}

/// The level of every 10 ms of the recording.
std::vector<double> envelope(const std::vector<float> &samples) {
    std::vector<double> levels;
    for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame)
        levels.push_back(ruvo::testing::rms(samples, {at, at + kFrame}));
    return levels;
}

/// Frames where a new note strikes: the level jumps above what it was just before.
std::vector<std::size_t> onsets(const std::vector<double> &levels) {
    std::vector<std::size_t> found;
    for (std::size_t i = 3; i < levels.size(); ++i) {
        const double before = std::max({levels[i - 1], levels[i - 2], levels[i - 3]});
        if (levels[i] > 0.004 && levels[i] > 1.4 * before &&
            (found.empty() || i - found.back() >= 8))
            found.push_back(i);
    }
    return found;
}

/// Energy of a band over the whole recording: frames of 1/`step` seconds, each measured at
/// frequencies from `low` to `high` in `step`s, summed. A frame's resolution equals the step,
/// so every tone in the band falls within a measured bin; a longer silence before or after
/// the music adds nothing (one long window would catch a tone only where it happened to land
/// near a bin, and would weigh it by the length of the whole recording).
double bandEnergy(const std::vector<float> &samples, double low, double high, double step) {
    const auto frame = static_cast<std::size_t>(kRate / step);
    double sum = 0;
    for (std::size_t at = 0; at + frame <= samples.size(); at += frame)
        for (double hz = low; hz <= high; hz += step)
            sum += ruvo::testing::goertzelPower(samples, {at, at + frame}, hz, kRate);
    return sum;
}

} // namespace

TEST(HeardMusic, MidiMelodyOfTheSamplePoemSoundsAtItsNotesAndDiesAwayInThePauses) {
    const auto samples =
        record({"play", "--defaults", "--midi", "--device", "0", "--audio", "pulse", kSample});
    ASSERT_FALSE(samples.empty()) << "nothing was recorded";
    const auto levels = envelope(samples);
    const auto strikes = onsets(levels);
    // 40 notes; a note repeated at once may not stand out from the one still sounding
    EXPECT_GE(strikes.size(), 20u);
    EXPECT_LE(strikes.size(), 60u);

    // What a note sounds at: the peak after each strike, the median of them.
    std::vector<double> peaks;
    for (std::size_t at : strikes)
        peaks.push_back(*std::max_element(levels.begin() + at,
                                          levels.begin() + std::min(at + 10, levels.size())));
    std::nth_element(peaks.begin(), peaks.begin() + peaks.size() / 2, peaks.end());
    const double typicalPeak = peaks[peaks.size() / 2];

    // The three line ends inside the poem hold half a second of pause after a note: there the
    // last note dies away far below what a note sounds at. Between notes it never gets as
    // quiet, since the next note strikes within half a second.
    int quietGaps = 0;
    for (std::size_t i = 1; i < strikes.size(); ++i) {
        if (strikes[i] - strikes[i - 1] < 50)
            continue;
        const double quietest =
            *std::min_element(levels.begin() + strikes[i - 1] + 10, levels.begin() + strikes[i]);
        if (quietest < 0.25 * typicalPeak)
            ++quietGaps;
    }
    EXPECT_GE(quietGaps, 3);
    EXPECT_LE(quietGaps, 8);
    std::printf("strikes %zu, quiet gaps %d, typical note level %.4f\n", strikes.size(), quietGaps,
                typicalPeak);
}

TEST(HeardMusic, AutoCompositionPlaysMelodyBassAndDrums) {
    const auto melodyOnly = record({"sequence", "--sections", "0", "--step", "75", "--device", "0",
                                    "--audio", "pulse", kAccompaniment});
    const auto all = record({"sequence", "--sections", "0 + 1 + 2", "--step", "75", "--device", "0",
                             "--audio", "pulse", kAccompaniment});
    ASSERT_FALSE(melodyOnly.empty());
    ASSERT_FALSE(all.empty());
    // the melody in octaves 3 and 4, the bass at MIDI 30 to 40 (46 to 82 Hz), the hi-hat's
    // noise far above the melody
    auto melody = [](const auto &samples) { return bandEnergy(samples, 250, 900, 10); };
    auto bass = [](const auto &samples) { return bandEnergy(samples, 40, 100, 4); };
    auto hiHat = [](const auto &samples) { return bandEnergy(samples, 8000, 12000, 250); };
    std::printf("melody %.3g/%.3g bass %.3g/%.3g hi-hat %.3g/%.3g\n", melody(all),
                melody(melodyOnly), bass(all), bass(melodyOnly), hiHat(all), hiHat(melodyOnly));
    // the melody sounds in both, the bass and the hi-hat only with the accompaniment
    EXPECT_GT(melody(all), 0.5 * melody(melodyOnly));
    EXPECT_GT(bass(all), 3 * bass(melodyOnly));
    EXPECT_GT(hiHat(all), 3 * hiHat(melodyOnly));
}
