// Export to the compressed sound files (.flac, .ogg, .opus, .mp3), read back by an independent
// reader, FFmpeg (ffprobe for what the file says of itself, ffmpeg to decode it): the codec,
// the sample rate asked for, the length and the loudness of the WAV export of the same run.

#include "export/export_file.h"
#include "export_test_util.h"
#include "support/loudness.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace ruvo::testing {
namespace {

/// What FFmpeg reads of a sound file.
struct FfmpegReading {
    // Each default is a value that a good stereo file cannot give, so a field left unread fails
    // the comparison made with it.
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    double durationS = -1;      ///< as the file's headers give it
    std::vector<float> samples; ///< decoded, interleaved, at the file's own rate
    // The 2 is the channel count readWithFfmpeg decodes to, whatever `channels` says: 88200
    // samples at 44100 Hz are 1 s. With no rate read, -1 takes the place of a division by zero.
    double decodedS() const { return sampleRate ? samples.size() / 2.0 / sampleRate : -1; }
};

bool haveFfmpeg() {
    return !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

// Neither exit code is looked at. A failed probe parses to an empty JSON object, which leaves the
// codec empty and the rate, channels and length 0, and the caller's expectations reject those.
FfmpegReading readWithFfmpeg(const QString &path) {
    FfmpegReading reading;
    const ProcessRun probe =
        runProcess(QStringLiteral("ffprobe"),
                   {"-v", "error", "-show_entries",
                    "stream=codec_name,sample_rate,channels:format=duration", "-of", "json", path});
    const QJsonObject json = QJsonDocument::fromJson(probe.out).object();
    const QJsonObject stream = json.value("streams").toArray().at(0).toObject();
    reading.codec = stream.value("codec_name").toString();
    // ffprobe writes sample_rate and duration as JSON strings but channels as a number; toInt()
    // straight on the string value would give 0.
    reading.sampleRate = stream.value("sample_rate").toString().toInt();
    reading.channels = stream.value("channels").toInt();
    reading.durationS = json.value("format").toObject().value("duration").toString().toDouble();
    // No -ar is passed, so the samples keep the file's own rate, while -ac 2 makes them stereo.
    // The output is raw floats without a header, so its size alone gives the sample count.
    const ProcessRun decoded = runProcess(
        QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "f32le", "-ac", "2", "-"});
    // Whole floats only: 10 bytes would give 2 samples. The resize has to come before the copy,
    // which writes into the vector's storage.
    reading.samples.resize(static_cast<std::size_t>(decoded.out.size()) / sizeof(float));
    std::memcpy(reading.samples.data(), decoded.out.constData(),
                reading.samples.size() * sizeof(float));
    return reading;
}

struct SoundFileCase {
    const char *name;
    const char *suffix;
    QStringList args; ///< ruvo-cli export's options before the poem
    const char *codec;
    // Used twice: as the rate expected of the compressed file, and as the reference WAV's --rate
    // when `args` has none.
    int rate; ///< the rate the file has
};

// GoogleTest finds this by the argument's namespace and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const SoundFileCase &c, std::ostream *os) {
    *os << c.name;
}

class ExportSoundFile : public ::testing::TestWithParam<SoundFileCase> {
protected:
    // A fatal failure or a skip here keeps the test body from running, so the body can count on
    // the folder and both programs.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        if (!haveFfmpeg())
            GTEST_SKIP() << "ffprobe and ffmpeg are missing (scripts/install-deps installs ffmpeg)";
    }
    // Returns a value, so it can only use EXPECT: the ASSERT macros need a void function. After a
    // failed export the path is still returned, and reading it is what fails next.
    QString exported(const QString &name, const QStringList &args) {
        const QString out = m_dir.filePath(name);
        const ProcessRun result = runCli(QStringList{"export", "--defaults"} + args +
                                         QStringList{samplePoemPath(), "-o", out});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return out;
    }
    QTemporaryDir m_dir;
};

TEST_P(ExportSoundFile, ReadsBackAsTheWavExportOfTheSameRun) {
    const SoundFileCase &c = GetParam();
    // the WAV at the rate the compressed file has: Opus is 48000 Hz whatever the default
    QStringList wavArgs = c.args;
    // OggSynthesizer names no rate, so its WAV is run with --midi --rate 44100; OggSpeakerAt48kHz
    // already has one and is left alone. A second --rate is never added.
    if (!wavArgs.contains("--rate"))
        wavArgs << "--rate" << QString::number(c.rate);
    const WavReading wav = readWav(exported("reference.wav", wavArgs));
    // Has to stop the test here: a WAV that did not open has a sampleRate of 0, and wavS divides
    // by it.
    ASSERT_TRUE(wav.ok);
    const FfmpegReading file = readWithFfmpeg(exported(QStringLiteral("out.") + c.suffix, c.args));

    EXPECT_EQ(file.codec, QLatin1String(c.codec));
    EXPECT_EQ(file.sampleRate, c.rate);
    EXPECT_EQ(file.channels, 2);
    const double wavS = static_cast<double>(wav.frames()) / wav.sampleRate;
    // 50 ms are 2205 frames at 44100 Hz. Codecs that work in blocks may pad the ends: one MP3
    // frame of 1152 samples is already about 26 ms.
    EXPECT_NEAR(file.durationS, wavS, 0.050) << "the length the file's headers give";
    EXPECT_NEAR(file.decodedS(), wavS, 0.050) << "the length of the decoded sound";

    const Loudness wavLoudness = measureLoudness(wav.samples, 2, wav.sampleRate);
    const Loudness fileLoudness = measureLoudness(file.samples, 2, file.sampleRate);
    std::printf("%s: %.3f s against %.3f s, %.2f LUFS against %.2f LUFS\n", c.name, file.decodedS(),
                wavS, fileLoudness.integratedLufs, wavLoudness.integratedLufs);
    // Lossy codecs do not give back the same samples, so the loudness of the whole is compared,
    // within 1 LU either way.
    EXPECT_NEAR(fileLoudness.integratedLufs, wavLoudness.integratedLufs, 1.0);
}

// The lambda makes each case's name part of a test name, so names must be unique and hold no
// spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    FormatsModesAndRates, ExportSoundFile,
    ::testing::Values(
        SoundFileCase{"FlacSpeaker", "flac", {"--beep"}, "flac", 44100},
        SoundFileCase{
            "FlacSynthesizerAt48kHz", "flac", {"--midi", "--rate", "48000"}, "flac", 48000},
        SoundFileCase{"OggSpeakerAt48kHz", "ogg", {"--beep", "--rate", "48000"}, "vorbis", 48000},
        SoundFileCase{"OggSynthesizer", "ogg", {"--midi"}, "vorbis", 44100},
        // Opus codes 48000 Hz only: no --rate means 48000 for it
        SoundFileCase{"OpusSpeaker", "opus", {"--beep"}, "opus", 48000},
        SoundFileCase{
            "OpusSynthesizerAt48kHz", "opus", {"--midi", "--rate", "48000"}, "opus", 48000},
        SoundFileCase{"Mp3Speaker", "mp3", {"--beep"}, "mp3", 44100},
        SoundFileCase{"Mp3SynthesizerAt48kHz", "mp3", {"--midi", "--rate", "48000"}, "mp3", 48000},
        SoundFileCase{"Mp3AutoComposition", "mp3", {"--accompaniment"}, "mp3", 44100},
        SoundFileCase{"FlacSungHigh", "flac", {"--voice", "high"}, "flac", 44100},
        SoundFileCase{"OpusSungLow", "opus", {"--voice", "low"}, "opus", 48000},
        SoundFileCase{"OggSungWithAccompaniment",
                      "ogg",
                      {"--voice", "high", "--accompaniment"},
                      "vorbis",
                      44100}),
    [](const auto &info) { return std::string(info.param.name); });

// (The unknown extensions are among the MIDI export's bad targets.)
TEST(ExportSoundFileRefusals, OpusAt44100HzIsAUsageErrorThatWritesNothing) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("song.opus"));
    const ProcessRun result =
        runCli({"export", "--defaults", "--rate", "44100", samplePoemPath(), "-o", out});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(
        result.err.contains(": an Opus file is 48000 Hz only; leave out --rate or give 48000"))
        << result.err.toStdString();
    // Hidden is among the filters so that a leftover temporary file with a leading dot counts too.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(ExportSoundFileSaving, ReplacesAnOldFileWholeAndLeavesNothingBeside) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("song.flac"));
    {
        // Destroyed at the end of this block, which flushes and closes the old file before the
        // export replaces it.
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older song");
        // Mode 0640: others may not read it. A replacement made with the common default of 0644
        // would show up in the permission check below.
        ASSERT_TRUE(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    }
    const ProcessRun result = runCli({"export", "--defaults", "-", "-o", out}, "ы'");
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The marker every native FLAC stream starts with; the old text would give "an o".
    EXPECT_EQ(written.read(4), "fLaC");
    // The mask drops the bits Qt may add for the current user (ReadUser, WriteUser), which would
    // break an exact comparison.
    EXPECT_EQ(written.permissions() &
                  (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup)
        << "the mode of the file it replaced";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"song.flac"});
}

// Every format this program offers is one the libsndfile it runs with can write, at both rates
// (Opus at its one rate); a libsndfile built without an encoder would fail here first.
TEST(SoundFileFormats, EveryOfferedFormatIsWritableHere) {
    for (const QString &suffix : soundFileSuffixes()) {
        // The dereference needs soundFileFormatOf to know every suffix that soundFileSuffixes
        // lists.
        const SoundFileFormat format = *soundFileFormatOf(QStringLiteral("x.") + suffix);
        for (const int rate : {44100, 48000})
            EXPECT_TRUE(canWriteSoundFile(format, renderSampleRate(format, rate)))
                << suffix.toStdString() << " at " << rate;
        // Extensions count in capitals as well, as in "x.FLAC".
        EXPECT_FALSE(exportFormatProblem(QStringLiteral("x.") + suffix.toUpper()));
    }
    // Asked without renderSampleRate, 44100 is refused, so the loop's pass for Opus depends on
    // that call changing the rate.
    EXPECT_FALSE(canWriteSoundFile(SoundFileFormat::Opus, 44100));
}

} // namespace
} // namespace ruvo::testing
