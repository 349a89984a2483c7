// The loudness of exported WAV files, measured as EBU R128 does: every export, speaker tones or
// the synthesizer, melody or auto-composition, is written at -16 LUFS with its true peaks at
// or below -1 dBTP; one whose true peak would pass -1 dBTP before it is that loud is written at
// the gain that brings its true peak there, and is quieter.

#include "export_test_util.h"
#include "support/loudness.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>

namespace ruvo::testing {
namespace {

struct ExportCase {
    const char *name;
    QStringList args; ///< ruvo-cli export's options before the poem
    QByteArray poem;  ///< empty: the sample poem
};

void PrintTo(const ExportCase &c, std::ostream *os) {
    *os << c.name;
}

class ExportLoudness : public ::testing::TestWithParam<ExportCase> {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QTemporaryDir m_dir;
};

/// Exports `c` to `out` and reads it back.
WavReading exported(const ExportCase &c, const QString &out) {
    const QStringList args = QStringList{"export", "--defaults"} + c.args +
                             QStringList{c.poem.isEmpty() ? samplePoemPath() : "-", "-o", out};
    const ProcessRun result = runCli(args, c.poem);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return readWav(out);
}

TEST_P(ExportLoudness, IsMinus16LufsUnlessItsTruePeakReachesMinus1DbtpFirst) {
    // the export keeps 0.1 dB below the ceiling for the 16-bit rounding and a reader's own
    // oversampling; a true peak as high as this was what held the gain back
    constexpr double kHeldBackAboveDbtp = -1.2;
    const WavReading wav = exported(GetParam(), m_dir.filePath(QStringLiteral("out.wav")));
    ASSERT_TRUE(wav.ok);
    const Loudness loudness = measureLoudness(wav.samples, wav.channels, wav.sampleRate);
    const bool heldBack = loudness.truePeakDbtp > kHeldBackAboveDbtp;
    std::printf("%s: %.2f LUFS, true peak %.2f dBTP, sample peak %.2f dBFS%s\n", GetParam().name,
                loudness.integratedLufs, loudness.truePeakDbtp, loudness.samplePeakDbfs,
                heldBack ? " (held back by its true peak)" : "");
    EXPECT_LE(loudness.truePeakDbtp, -1.0);
    if (heldBack) {
        EXPECT_LT(loudness.integratedLufs, -16.0 + 0.1);
    } else {
        EXPECT_NEAR(loudness.integratedLufs, -16.0, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndRates, ExportLoudness,
    ::testing::Values(ExportCase{"SpeakerMelody", {"--beep"}, {}},
                      ExportCase{"SpeakerMelodyAt48kHz", {"--beep", "--rate", "48000"}, {}},
                      // "ы'": one tone of half a second, little more than the 400 ms a
                      // loudness block takes
                      ExportCase{"SpeakerSingleTone", {"--beep"}, "ы'"},
                      ExportCase{"SynthesizerMelody", {"--midi"}, {}},
                      ExportCase{"SynthesizerMelodyAt48kHz", {"--midi", "--rate", "48000"}, {}},
                      ExportCase{"AutoComposition", {"--accompaniment"}, {}},
                      ExportCase{"SungHigh", {"--voice", "high"}, {}},
                      ExportCase{"SungLowAt48kHz", {"--voice", "low", "--rate", "48000"}, {}},
                      ExportCase{
                          "SungWithAccompaniment", {"--voice", "low", "--accompaniment"}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The export measures a first render and writes a second with the gain that the first asked
// for: the synthesizer must render the same performance to the same samples every time.
TEST(ExportRepeats, SynthesizerRendersTheSameSamplesEveryTime) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ExportCase composition{"AutoComposition", {"--accompaniment"}, {}};
    const WavReading first = exported(composition, dir.filePath(QStringLiteral("1.wav")));
    const WavReading second = exported(composition, dir.filePath(QStringLiteral("2.wav")));
    ASSERT_TRUE(first.ok);
    ASSERT_GT(first.frames(), 0u);
    EXPECT_EQ(first.samples, second.samples);
}

} // namespace
} // namespace ruvo::testing
