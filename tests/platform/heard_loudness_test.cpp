// Loudness as the user hears it, recorded from a private sound server and measured as EBU R128
// does: the sample poem's melody sounds as loud from the speaker's tones as from the built-in
// synthesizer, and the auto-composition, the loudest the synthesizer plays, does not clip.

#include "cli_recording.h"
#include "support/loudness.h"
#include "support/pulse_server.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

using ruvo::testing::Loudness;
using ruvo::testing::measureLoudness;
using ruvo::testing::MonitorRecording;
using ruvo::testing::recordCliRun;

const QString kSample = QStringLiteral(RUVO_TEST_DATA_DIR "/sample_poem.txt");
const QString kAccompaniment = QStringLiteral(RUVO_TEST_DATA_DIR "/sample_accompaniment.txt");

/// The loudness of a stereo recording of ruvo-cli run with `args`.
Loudness heard(const QStringList &args) {
    const std::vector<float> samples = recordCliRun(args + QStringList{"--audio", "pulse"}, 2);
    EXPECT_GT(samples.size(), std::size_t(2 * MonitorRecording::kRate)) << "nothing was recorded";
    return measureLoudness(samples, 2, MonitorRecording::kRate);
}

void print(const char *what, const Loudness &loudness) {
    std::printf("%s: %.1f LUFS, true peak %.1f dBTP, sample peak %.1f dBFS\n", what,
                loudness.integratedLufs, loudness.truePeakDbtp, loudness.samplePeakDbfs);
}

TEST(HeardLoudness, SamplePoemSoundsAsLoudFromTheSpeakerAsFromTheSynthesizer) {
    const Loudness speaker = heard({"play", "--defaults", "--beep", kSample});
    const Loudness synth = heard({"play", "--defaults", "--midi", "--device", "0", kSample});
    print("speaker", speaker);
    print("synthesizer", synth);
    ASSERT_TRUE(std::isfinite(speaker.integratedLufs));
    ASSERT_TRUE(std::isfinite(synth.integratedLufs));
    EXPECT_NEAR(speaker.integratedLufs, synth.integratedLufs, 3.0);
}

// The auto-composition as the program plays it (every note-on at velocity 100), the loudest
// sound of the synthesizer: melody, bass and drums at once.
TEST(HeardLoudness, AutoCompositionDoesNotClip) {
    const Loudness composed = heard(
        {"sequence", "--sections", "0 + 1 + 2", "--step", "75", "--device", "0", kAccompaniment});
    print("auto-composition", composed);
    ASSERT_TRUE(std::isfinite(composed.integratedLufs));
    EXPECT_LT(composed.samplePeakDbfs, -1.0);
    EXPECT_LT(composed.truePeakDbtp, -1.0);
}

} // namespace
