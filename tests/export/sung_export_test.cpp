// The sample poem sung, read back from the exported file and measured against the MIDI file of
// the same poem (read by mido; its times, counted from the first note, laid from where the
// traced run strikes it): every vowel at its note's pitch, starting on its note's time and
// lasting its note's length; no click and no silence inside a line; the end after the last
// note.

#include "export_test_util.h"
#include "support/loudness.h"
#include "support/pitch.h"
#include "support/signal_analysis.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace ruvo::testing {
namespace {

/// A note of the melody as the MIDI file plays it.
struct MidiNote {
    double onMs = 0;
    double offMs = 0;
    int number = 0;
    double lengthMs() const { return offMs - onMs; }
};

/// The notes of the melody's track, note-on to note-off.
std::vector<MidiNote> melodyNotes(const MidiFileReading &file) {
    std::vector<MidiNote> notes;
    for (const MidiTrack &track : file.tracks)
        for (const MidiEvent &event : track.events) {
            if (event.type == u"note_on" && event.velocity > 0)
                notes.push_back({event.ms, event.ms, event.note});
            else if ((event.type == u"note_off" || event.type == u"note_on") && !notes.empty() &&
                     notes.back().number == event.note && notes.back().offMs == notes.back().onMs)
                notes.back().offMs = event.ms;
        }
    return notes;
}

double hzOf(int number) {
    return 440.0 * std::pow(2.0, (number - 69) / 12.0);
}

/// The loudness of a recording over time: the RMS of 10 ms around every 2 ms.
class Envelope {
public:
    Envelope(const std::vector<float> &samples, int rate)
        : m_samples(samples), m_rate(rate), m_hop(rate / 500) {}
    double at(double ms) const {
        const auto centre = static_cast<std::int64_t>(ms * m_rate / 1000);
        const std::int64_t half = m_rate / 200;
        const auto begin = static_cast<std::size_t>(std::max<std::int64_t>(0, centre - half));
        const auto end = std::min(m_samples.size(), static_cast<std::size_t>(centre + half));
        return begin < end ? rms(m_samples, {begin, end}) : 0.0;
    }
    /// The first time from `fromMs` (by `stepMs`) where the loudness is at least `level` (or,
    /// `rising` false, below it); `limitMs` when none is before it.
    double firstCrossing(double fromMs, double limitMs, double level, bool rising) const {
        const double step = fromMs < limitMs ? 1.0 : -1.0;
        for (double ms = fromMs; step * (limitMs - ms) > 0; ms += step)
            if ((at(ms) >= level) == rising)
                return ms;
        return limitMs;
    }

private:
    const std::vector<float> &m_samples;
    int m_rate;
    int m_hop;
};

/// What was measured of one sung note.
struct SungMeasure {
    double onsetMs = 0;
    double lengthMs = 0;
    double cents = 1e9; ///< of the middle's fundamental from the note's pitch
    double level = 0;   ///< the middle's loudness
};

SungMeasure measure(const std::vector<float> &mono, int rate, const MidiNote &note, int shift) {
    const Envelope envelope(mono, rate);
    SungMeasure m;
    const double len = note.lengthMs();
    const double midFrom = note.onMs + 0.3 * len;
    const double midTo = note.onMs + 0.7 * len;
    const Span middle{static_cast<std::size_t>(midFrom * rate / 1000),
                      static_cast<std::size_t>(midTo * rate / 1000)};
    m.level = rms(mono, middle);
    const double expected = hzOf(note.number + shift);
    if (const auto f0 = yinFundamental(mono, middle, rate, expected / 1.6, expected * 1.6))
        m.cents = centsBetween(*f0, expected);
    // the vowel: where the sound is within 6 dB of the middle's loudness
    const double half = m.level / 2;
    const double middleMs = (midFrom + midTo) / 2;
    const double onset = envelope.firstCrossing(middleMs, note.onMs - 100, half, false) + 1;
    const double end = envelope.firstCrossing(middleMs, note.offMs + 150, half, false);
    m.onsetMs = onset;
    m.lengthMs = end - onset;
    return m;
}

struct VoiceCase {
    const char *name;
    const char *voice;
    int shift; ///< semitones from the written melody
};

void PrintTo(const VoiceCase &c, std::ostream *os) {
    *os << c.name;
}

/// When the traced MIDI-mode run of the sample poem strikes its first note, ms from its start.
double firstNoteOfTheRunMs() {
    const ProcessRun trace =
        runCli({"play", "--defaults", "--midi", "--virtual-clock", "--trace", samplePoemPath()});
    for (const TraceLine &line : traceLines(trace.out))
        if (line.fields.size() == 4 && line.fields[0] == u"midi" && line.fields[1] == u"90" &&
            line.fields[3] != u"00")
            return line.t;
    return -1;
}

class SungPoem : public ::testing::TestWithParam<VoiceCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const QString wavPath = m_dir.filePath(QStringLiteral("sung.wav"));
        const QString midPath = m_dir.filePath(QStringLiteral("melody.mid"));
        const ProcessRun sung = runCli(
            {"export", "--defaults", "--voice", GetParam().voice, samplePoemPath(), "-o", wavPath});
        ASSERT_EQ(sung.exitCode, 0) << sung.err.toStdString();
        const ProcessRun midi =
            runCli({"export", "--defaults", "--midi", samplePoemPath(), "-o", midPath});
        ASSERT_EQ(midi.exitCode, 0) << midi.err.toStdString();
        m_wav = readWav(wavPath);
        ASSERT_TRUE(m_wav.ok);
        const MidiFileReading file = readMidiFile(midPath);
        ASSERT_TRUE(file.ok) << file.error.toStdString();
        m_notes = melodyNotes(file);
        ASSERT_GT(m_notes.size(), 30u);
        // The MIDI file counts its times from the first note; the sound files, sung or
        // played, from the start of the run, as the traced run does.
        const double firstNoteMs = firstNoteOfTheRunMs();
        ASSERT_GE(firstNoteMs, 0);
        const double shift = firstNoteMs - m_notes.front().onMs;
        for (MidiNote &note : m_notes) {
            note.onMs += shift;
            note.offMs += shift;
        }
        for (std::size_t i = 0; i < m_wav.frames(); ++i)
            m_mono.push_back(m_wav.samples[i * 2]);
    }
    QTemporaryDir m_dir;
    WavReading m_wav;
    std::vector<MidiNote> m_notes;
    std::vector<float> m_mono;
};

TEST_P(SungPoem, EveryVowelIsOnItsNotesPitchTimeAndLength) {
    const int rate = m_wav.sampleRate;
    int inTune = 0;
    int onTime = 0;
    int ofLength = 0;
    double worstCents = 0;
    double worstOnsetMs = 0;
    double worstLength = 0;
    for (const MidiNote &note : m_notes) {
        const SungMeasure m = measure(m_mono, rate, note, GetParam().shift);
        const double onsetError = m.onsetMs - note.onMs;
        const double lengthError = (m.lengthMs - note.lengthMs()) / note.lengthMs();
        const bool tuned = std::fabs(m.cents) <= 25;
        const bool timed = std::fabs(onsetError) <= 20;
        const bool lasted = std::fabs(lengthError) <= 0.10;
        worstCents = std::max(worstCents, std::fabs(m.cents));
        worstOnsetMs = std::max(worstOnsetMs, std::fabs(onsetError));
        worstLength = std::max(worstLength, std::fabs(lengthError));
        inTune += tuned;
        onTime += timed;
        ofLength += lasted;
        if (!tuned || !timed || !lasted)
            std::printf(
                "note %d at %.0f ms (%.0f ms): %.1f cents, onset %+.1f ms, length %+.1f%%\n",
                note.number, note.onMs, note.lengthMs(), m.cents, onsetError, 100 * lengthError);
    }
    const auto count = static_cast<int>(m_notes.size());
    std::printf("%s: %d notes, %d within 25 cents, %d onsets within 20 ms, %d lengths within "
                "10 %%; at worst %.1f cents, %.1f ms, %.1f %%\n",
                GetParam().name, count, inTune, onTime, ofLength, worstCents, worstOnsetMs,
                100 * worstLength);
    EXPECT_GE(inTune, (count * 95 + 99) / 100) << "fewer than 95 % of the vowels in tune";
    EXPECT_EQ(onTime, count) << "a vowel began off its note's time";
    EXPECT_EQ(ofLength, count) << "a vowel's length was off its note's";
}

TEST_P(SungPoem, NoClickAndNoSilenceInsideALine) {
    const int rate = m_wav.sampleRate;
    // a click: a step between two samples three times the largest of the steps around it
    // (2 ms each side), where the sound is not silent
    const std::size_t around = static_cast<std::size_t>(rate) / 500;
    std::vector<float> steps(m_mono.size(), 0.0f);
    for (std::size_t i = 1; i < m_mono.size(); ++i)
        steps[i] = std::fabs(m_mono[i] - m_mono[i - 1]);
    int clicks = 0;
    for (std::size_t i = around; i + around < steps.size(); ++i) {
        if (steps[i] < 0.01f)
            continue;
        float neighbours = 0;
        for (std::size_t k = i - around; k <= i + around; ++k)
            if (k + 2 < i || k > i + 2)
                neighbours = std::max(neighbours, steps[k]);
        if (steps[i] > 3 * neighbours) {
            ++clicks;
            std::printf("click at %.1f ms: a step of %.4f among steps up to %.4f\n",
                        1000.0 * static_cast<double>(i) / rate, steps[i], neighbours);
        }
    }
    EXPECT_EQ(clicks, 0);
    // between the notes of a line (the next one follows within a step of the sequencer: no
    // pause between them) the sound stays above -40 dB of the note before
    const Envelope envelope(m_mono, rate);
    int gaps = 0;
    for (std::size_t i = 0; i + 1 < m_notes.size(); ++i) {
        const MidiNote &note = m_notes[i];
        const MidiNote &next = m_notes[i + 1];
        if (next.onMs - note.offMs > 200)
            continue;
        const double level = measure(m_mono, rate, note, GetParam().shift).level;
        double quietest = 1e9;
        for (double ms = note.offMs; ms < next.onMs; ms += 1)
            quietest = std::min(quietest, envelope.at(ms));
        if (quietest < level * 0.01) {
            ++gaps;
            std::printf("a gap after the note at %.0f ms: %.1f dB below it\n", note.onMs,
                        20 * std::log10(quietest / level + 1e-12));
        }
    }
    EXPECT_EQ(gaps, 0);
}

TEST_P(SungPoem, EndsWithTheLastConsonantsAfterTheLastNote) {
    const double lengthMs = 1000.0 * static_cast<double>(m_wav.frames()) / m_wav.sampleRate;
    const double lastOffMs = m_notes.back().offMs;
    std::printf("%s: %.0f ms, the last note ends at %.0f ms\n", GetParam().name, lengthMs,
                lastOffMs);
    EXPECT_GT(lengthMs, lastOffMs);
    // the last word's consonants and the breath, not a silence left at the end
    EXPECT_LT(lengthMs, lastOffMs + 300) << "more than the last consonants after the last note";
}

INSTANTIATE_TEST_SUITE_P(Voices, SungPoem,
                         ::testing::Values(VoiceCase{"High", "high", 0},
                                           VoiceCase{"Low", "low", -12}),
                         [](const auto &info) { return std::string(info.param.name); });

// What the voice cannot do is said at once, before anything is written or sung.
TEST(SungRefusals, AreUsageErrorsThatNameTheProblemAndWriteNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QStringList args; ///< after the command, before the poem
        int exitCode;
        const char *says;
    };
    const QString mid = dir.filePath(QStringLiteral("x.mid"));
    const QString wav = dir.filePath(QStringLiteral("x.wav"));
    const QString score = dir.filePath(QStringLiteral("x.musicxml"));
    const Case cases[] = {
        {{"export", "--voice", "high", "-o", mid}, 2, "--voice sings into a sound file"},
        {{"export", "--voice", "high", "-o", score}, 2, "--voice sings into a sound file"},
        {{"export", "--voice", "alto", "-o", wav}, 2, "--voice takes high or low, not \"alto\""},
        {{"export", "--voice", "low", "--beep", "-o", wav}, 2, "leave out --beep"},
        {{"sing", "--voice", "alto"}, 2, "--voice takes high or low, not \"alto\""},
        {{"sing", "--audio", "null"}, 1, "sing: no sound output to sing on (--audio null)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProcessRun run = runCli(QStringList{c.args.front(), "--defaults"} + c.args.mid(1) +
                                      QStringList{samplePoemPath()});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "a file was written";
    }
}

} // namespace
} // namespace ruvo::testing
