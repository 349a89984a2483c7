// The loudness of exported WAV files, measured as EBU R128 does: every export, speaker tones or
// the synthesizer, melody or auto-composition, is written at -16 LUFS with its true peaks at
// or below -1 dBTP.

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

TEST_P(ExportLoudness, IsMinus16LufsWithTruePeaksAtMostMinus1Dbtp) {
    const WavReading wav = exported(GetParam(), m_dir.filePath(QStringLiteral("out.wav")));
    ASSERT_TRUE(wav.ok);
    const Loudness loudness = measureLoudness(wav.samples, wav.channels, wav.sampleRate);
    std::printf("%s: %.2f LUFS, true peak %.2f dBTP, sample peak %.2f dBFS\n", GetParam().name,
                loudness.integratedLufs, loudness.truePeakDbtp, loudness.samplePeakDbfs);
    EXPECT_NEAR(loudness.integratedLufs, -16.0, 1.0);
    EXPECT_LE(loudness.truePeakDbtp, -1.0);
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
                      ExportCase{"AutoComposition", {"--accompaniment"}, {}}),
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
