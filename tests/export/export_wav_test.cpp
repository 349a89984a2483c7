// Export to .wav: the speaker's tones through the tone generator and MIDI through the built-in
// synthesizer, rendered offline; checked with sox and by reading the samples back.

#include "export/export_file.h"
#include "export_test_util.h"
#include "files/problem_text.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>

namespace ruvo::testing {
namespace {

class ExportWav : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

/// The value sox's stat prints for `label` ("Length (seconds)", "Rough   frequency").
double soxStat(const QString &wav, const QStringList &effects, const QString &label) {
    const ProcessRun result =
        runProcess(QStringLiteral("sox"), QStringList{wav, "-n"} + effects + QStringList{"stat"});
    const QRegularExpression line(QRegularExpression::escape(label) +
                                  QStringLiteral(":\\s*(\\S+)"));
    const auto match = line.match(QString::fromUtf8(result.err));
    return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

/// First and last frame that is not silent in 16 bits.
std::pair<std::size_t, std::size_t> soundingFrames(const WavReading &wav) {
    std::size_t first = wav.frames(), last = 0;
    for (std::size_t i = 0; i < wav.frames(); ++i) {
        if (std::fabs(wav.samples[i * wav.channels]) * 32768 >= 1.0f) {
            first = std::min(first, i);
            last = i;
        }
    }
    return {first, last};
}

TEST_F(ExportWav, SpeakerA3IsA440HzToneOf500Ms) {
    // "ы'" is the code 1A3 in the default table
    const QString out = path(QStringLiteral("a3.wav"));
    const ProcessRun result = runCli({"export", "--defaults", "--beep", "-", "-o", out}, "ы'");
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();

    EXPECT_NEAR(soxStat(out, {"remix", "1", "sinc", "300-600"}, "Rough   frequency"), 440, 3);
    EXPECT_NEAR(soxStat(out, {}, "Length (seconds)"), 0.501, 0.002) << "1 ms yield, then 500 ms";

    const WavReading wav = readWav(out);
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto [first, last] = soundingFrames(wav);
    EXPECT_NEAR((last - first + 1) * 1000.0 / wav.sampleRate, 500.0, 1.0);
    EXPECT_NEAR(first * 1000.0 / wav.sampleRate, 1.0, 0.5) << "the tone starts after the yield";
}

TEST_F(ExportWav, SpeakerPausesAreSilentAndTheFileEndsWithTheLastTone) {
    // two tones with a whole pause between them, and a pause at the end
    const QString out = path(QStringLiteral("pauses.wav"));
    const ProcessRun result =
        runCli({"export", "--defaults", "--rate", "48000", "-", "-o", out}, "ы'\n\nы'\n");
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const WavReading wav = readWav(out);
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.sampleRate, 48000);
    // 1 + 500 tone, 1 + 500 pause, 1 + 500 pause, 1 + 500 tone; the last pause is left out
    EXPECT_NEAR(wav.frames() * 1000.0 / wav.sampleRate, 2004.0, 1.0);
    EXPECT_GT(wav.rms(100, 400), 0.05) << "a tone at the export's level";
    EXPECT_EQ(wav.rms(510, 1500), 0.0);
    EXPECT_GT(wav.rms(1600, 1900), 0.05);
}

TEST_F(ExportWav, MidiModeSoundsAtTheNotesAndLessInThePauses) {
    const QString out = path(QStringLiteral("poem.wav"));
    const ProcessRun result =
        runCli({"export", "--defaults", "--midi", samplePoemPath(), "-o", out});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const WavReading wav = readWav(out);
    ASSERT_TRUE(wav.ok);

    const ProcessRun traced =
        runCli({"play", "--defaults", "--midi", "--virtual-clock", "--trace", samplePoemPath()});
    std::vector<int> noteStarts, pauseStarts;
    int end = 0;
    for (const TraceLine &line : traceLines(traced.out)) {
        if (line.fields.value(0) == u"midi" && line.fields.value(1) == u"90")
            noteStarts.push_back(line.t);
        if (line.fields.value(0) == u"sleep" && line.fields.value(1) == u"500")
            pauseStarts.push_back(line.t);
        if (line.fields.value(0) == u"sleep")
            end = line.t + line.fields.value(1).toInt();
    }
    ASSERT_EQ(noteStarts.size(), 40u);
    ASSERT_EQ(pauseStarts.size(), 4u);

    // Notes of a melody track are never turned off while it plays, so a piano note dies away
    // through the pause after it rather than stopping: the end of a pause is quieter than the
    // start of any note.
    double quietestNote = 1.0, noteSum = 0.0, loudestPauseEnd = 0.0;
    for (int t : noteStarts) {
        quietestNote = std::min(quietestNote, wav.rms(t, t + 100));
        noteSum += wav.rms(t, t + 100);
    }
    for (int t : pauseStarts)
        loudestPauseEnd = std::max(loudestPauseEnd, wav.rms(t + 300, t + 500));
    EXPECT_GT(quietestNote, loudestPauseEnd);
    EXPECT_GT(noteSum / noteStarts.size(), 2.5 * loudestPauseEnd);
    EXPECT_LT(wav.rms(0, 100), 1e-4) << "nothing before the first note";

    // the release tail after the run's end, and no long silence after it
    const double lengthMs = wav.frames() * 1000.0 / wav.sampleRate;
    EXPECT_GT(lengthMs, end + 50.0);
    EXPECT_LT(lengthMs, end + kMaxTailMs + 100.0);
    const auto [first, last] = soundingFrames(wav);
    (void)first;
    EXPECT_GE(last + 1, wav.frames() - 1024) << "the file ends with sound, not silence";
    EXPECT_LT(wav.peakOfLast(50), 0.002) << "the tail has died away";
}

TEST_F(ExportWav, AccompanimentRendersItsThreeTracks) {
    const QString out = path(QStringLiteral("accompaniment.wav"));
    const ProcessRun result =
        runCli({"export", "--defaults", "--accompaniment", samplePoemPath(), "-o", out});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const WavReading wav = readWav(out);
    ASSERT_TRUE(wav.ok);
    // every step of the melody line at 150 ms (151 with the polling)
    const ProcessRun text = runCli({"accompaniment", "--defaults", samplePoemPath()});
    const qsizetype steps = (text.out.indexOf("\r\n") - 5) / 2;
    ASSERT_GT(steps, 100);
    const double lengthMs = wav.frames() * 1000.0 / wav.sampleRate;
    EXPECT_GT(lengthMs, steps * 151.0);
    EXPECT_LT(lengthMs, steps * 151.0 + kMaxTailMs + 200);
    EXPECT_GT(wav.rms(1000, 30000), 0.005);
}

// The functions the main window calls, on a note list and settings of its own.
TEST_F(ExportWav, WindowExportsOfTheMelodyAndTheAccompaniment) {
    MelodySettings settings;
    settings.midiMode = true;
    settings.tempo = 50;
    const NoteList notes{u"2E3", u"1C4", u"1P"};
    const QStringList lyrics{QStringLiteral("Ру"), QStringLiteral("во"), QString()};

    const QString mid = path(QStringLiteral("melody.mid"));
    ASSERT_TRUE(exportMelody(notes, lyrics, settings, mid).ok);
    const MidiFileReading file = readMidiFile(mid);
    ASSERT_TRUE(file.ok) << file.error.toStdString();
    ASSERT_EQ(file.tracks.size(), 2u);
    const auto noteOns = file.tracks[1].ofType("note_on");
    const auto lyricEvents = file.tracks[1].ofType("lyrics");
    ASSERT_EQ(noteOns.size(), 2u);
    ASSERT_EQ(lyricEvents.size(), 2u);
    EXPECT_EQ(lyricEvents[1].text, QStringLiteral("во"));
    // the file starts at the first note; at tempo 50 the run plays a half note in two steps
    // of 51 ms (and the yield before the next note's step)
    EXPECT_EQ(noteOns.at(0).tick, 0);
    EXPECT_NEAR(noteOns.at(1).ms, 2 * 51 + 1, kRunToleranceMs);

    std::vector<double> progress;
    WavOptions wav;
    wav.progress = [&](double done) { progress.push_back(done); };
    const QString wavPath = path(QStringLiteral("melody.wav"));
    ASSERT_TRUE(exportMelody(notes, lyrics, settings, wavPath, wav).ok);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_TRUE(readWav(wavPath).ok);

    const QString text5 = QStringLiteral("0030:40..48....\r\n\r\n1071:20..24....\r\n\r\n"
                                         "9000:24......\r\n9000:........\r\n9000:....2a..\r\n");
    const QString accompaniment = path(QStringLiteral("accompaniment.mid"));
    ASSERT_TRUE(exportAutoComposition(text5, 100, accompaniment).ok);
    const MidiFileReading composed = readMidiFile(accompaniment);
    ASSERT_TRUE(composed.ok);
    EXPECT_EQ(composed.tracks.size(), 4u);

    const ExportResult wrong = exportMelody(notes, lyrics, settings, path("melody.aiff"));
    EXPECT_FALSE(wrong.ok);
    EXPECT_TRUE(files::englishText(wrong.error)
                    .contains(u".mid, .wav, .flac, .ogg, .opus, .mp3, .musicxml or .mxl"));
    const ExportResult nowhere = exportMelody(notes, lyrics, settings, path("no/melody.mid"));
    EXPECT_FALSE(nowhere.ok);
    EXPECT_TRUE(files::englishText(nowhere.error).contains(u"cannot write"))
        << files::englishText(nowhere.error).toStdString();
}

// A WAV file counts its sizes in 32 bits: a render that may pass 4 GiB is written as RF64,
// whose header an independent reader takes whole. The limit is lowered here so that a few
// seconds of sound stand for the hours it takes to pass the real one.
TEST_F(ExportWav, DataBeyondThePlainWavLimitIsWrittenAsRf64) {
    MelodySettings settings; // speaker mode
    const NoteList notes{u"1A3", u"2E3", u"1P", u"1C4"};
    const QString plain = path(QStringLiteral("plain.wav"));
    ASSERT_TRUE(exportMelody(notes, {}, settings, plain).ok);
    WavOptions small;
    small.plainWavLimitBytes = 1000;
    const QString large = path(QStringLiteral("large.wav"));
    ASSERT_TRUE(exportMelody(notes, {}, settings, large, small).ok);

    auto header = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.read(4) : QByteArray();
    };
    EXPECT_EQ(header(plain), "RIFF");
    EXPECT_EQ(header(large), "RF64");
    const WavReading rf64 = readWav(large);
    ASSERT_TRUE(rf64.ok);
    EXPECT_EQ(rf64.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
    EXPECT_EQ(rf64.samples, readWav(plain).samples) << "the same sound in either header";
    EXPECT_NEAR(soxStat(large, {}, "Length (seconds)"), soxStat(plain, {}, "Length (seconds)"),
                1e-6);
}

TEST_F(ExportWav, LongExportsShowProgress) {
    // 40 lines of the sample poem: about two minutes of melody
    QByteArray poem;
    QFile sample(samplePoemPath());
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray lines = sample.readAll();
    for (int i = 0; i < 10; ++i)
        poem += lines;
    const QString out = path(QStringLiteral("long.wav"));
    const ProcessRun result = runCli({"export", "--defaults", "--midi", "-", "-o", out}, poem);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QString err = QString::fromUtf8(result.err);
    EXPECT_TRUE(err.contains(u"export 10%")) << err.toStdString();
    EXPECT_TRUE(err.contains(u"export 100%")) << err.toStdString();
    const ProcessRun shortOne =
        runCli({"export", "--defaults", "--midi", samplePoemPath(), "-o", path("short.wav")});
    EXPECT_TRUE(shortOne.err.isEmpty()) << "short exports stay quiet";
}

} // namespace
} // namespace ruvo::testing
