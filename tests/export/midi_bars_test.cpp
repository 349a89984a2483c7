// The exported MIDI file as a notation program reads it: a bar a line of the score (the
// MusicXML's measures), at most one tempo a bar, the first note at tick 0, and every note at
// the time the traced run played it, counted from the first note. Read back by mido and by
// MuseScore.

#include "export_test_util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <set>

namespace ruvo::testing {
namespace {

QString poemPath(const char *name) {
    return QStringLiteral(RUVO_TEST_DATA_DIR "/%1").arg(QLatin1String(name));
}

/// The times the traced run strikes its melody notes (note-ons and speaker tones), counted
/// from the first.
std::vector<int> playedNoteTimes(const QStringList &options) {
    const ProcessRun run =
        runCli(QStringList{"play", "--defaults", "--virtual-clock", "--trace"} + options);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    std::vector<int> times;
    int start = 0;
    for (const TraceLine &line : traceLines(run.out)) {
        if (line.fields.value(0) != u"tone" &&
            !(line.fields.value(0) == u"midi" && line.fields.value(1) == u"90"))
            continue;
        if (times.empty())
            start = line.t;
        times.push_back(line.t - start);
    }
    return times;
}

class MidiBars : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    /// Exports `options` to `name`, failing the test where ruvo-cli fails.
    QString exportTo(const QStringList &options, const QString &name) {
        const QString out = m_dir.filePath(name);
        const ProcessRun run =
            runCli(QStringList{"export", "--defaults"} + options + QStringList{"-o", out});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return out;
    }

    QTemporaryDir m_dir;
};

/// The start tick of each bar: where the file's time signatures stand.
std::vector<int> barTicks(const MidiFileReading &file) {
    std::vector<int> ticks;
    for (const MidiEvent &e : file.tracks.at(0).ofType("time_signature"))
        ticks.push_back(e.tick);
    return ticks;
}

TEST_F(MidiBars, EachLineIsABarWithOneTempoAndEveryNoteKeepsItsTime) {
    for (const char *poem : {"sample_poem.txt", "parus.txt"}) {
        for (const char *mode : {"--midi", "--beep"}) {
            for (const char *tempo : {"50", "100", "300"}) {
                SCOPED_TRACE(std::string(poem) + " " + mode + " " + tempo);
                const QStringList options{mode, "--tempo", tempo, poemPath(poem)};
                const std::vector<int> measures =
                    musicXmlMeasureQuarters(exportTo(options, QStringLiteral("s.musicxml")));
                const MidiFileReading file =
                    readMidiFile(exportTo(options, QStringLiteral("s.mid")));
                ASSERT_TRUE(file.ok) << file.error.toStdString();
                ASSERT_EQ(file.tracks.size(), 2u);
                ASSERT_GT(measures.size(), 3u);

                // a time signature at each line's start that gives the line's length, over a
                // half note or a quarter
                const auto signatures = file.tracks[0].ofType("time_signature");
                ASSERT_EQ(signatures.size(), measures.size());
                int tick = 0;
                for (std::size_t i = 0; i < measures.size(); ++i) {
                    SCOPED_TRACE(i);
                    EXPECT_EQ(signatures[i].tick, tick);
                    EXPECT_TRUE(signatures[i].denominator == 2 || signatures[i].denominator == 4);
                    EXPECT_EQ(signatures[i].numerator * 4 / signatures[i].denominator, measures[i]);
                    EXPECT_EQ(signatures[i].numerator * 4 % signatures[i].denominator, 0);
                    tick += measures[i] * 480;
                }

                // at most one tempo a bar, where the bar starts
                const std::vector<int> bars = barTicks(file);
                const std::set<int> barStarts(bars.begin(), bars.end());
                std::set<int> tempoTicks;
                for (const MidiEvent &e : file.tracks[0].ofType("set_tempo")) {
                    EXPECT_TRUE(barStarts.count(e.tick)) << "a tempo inside a bar at " << e.tick;
                    EXPECT_TRUE(tempoTicks.insert(e.tick).second) << "two tempos at " << e.tick;
                }

                // the first note at tick 0, each line's first note on its downbeat, and every
                // note within 5 ms of the run
                const auto noteOns = file.tracks[1].ofType("note_on");
                const std::vector<int> played = playedNoteTimes(options);
                ASSERT_EQ(noteOns.size(), played.size());
                EXPECT_EQ(noteOns.at(0).tick, 0);
                std::set<int> noteTicks;
                for (std::size_t i = 0; i < played.size(); ++i) {
                    EXPECT_NEAR(noteOns[i].ms, played[i], kRunToleranceMs) << "note " << i;
                    noteTicks.insert(noteOns[i].tick);
                }
                for (const int barTick : bars)
                    EXPECT_TRUE(noteTicks.count(barTick)) << "no note on the bar at " << barTick;
            }
        }
    }
}

TEST_F(MidiBars, MuseScoreReadsALineABarWithNoTieAcrossItsBarline) {
    if (!haveMuseScore())
        GTEST_SKIP() << "mscore3 is missing (scripts/install-deps installs musescore3)";
    for (const char *poem : {"sample_poem.txt", "parus.txt"}) {
        for (const char *mode : {"--midi", "--beep"}) {
            SCOPED_TRACE(std::string(poem) + " " + mode);
            const QStringList options{mode, poemPath(poem)};
            const std::size_t lines =
                musicXmlMeasureQuarters(exportTo(options, QStringLiteral("l.musicxml"))).size();
            const MuseScoreReading score =
                readWithMuseScore(exportTo(options, QStringLiteral("l.mid")), m_dir.path());
            ASSERT_TRUE(score.ok) << score.error.toStdString();
            EXPECT_EQ(static_cast<std::size_t>(score.measures), lines);
            EXPECT_EQ(score.tiesAcrossBars, 0);
            EXPECT_LE(static_cast<std::size_t>(score.tempoTexts.size()), lines);
            if (std::string(mode) == "--beep") {
                // every note on its beat, of its written length: a tie only where MuseScore
                // parts a whole note that starts between two whole-note beats
                EXPECT_LE(score.ties, 1);
                EXPECT_EQ(score.tempoTexts.size(), 1) << score.tempoTexts.join(u' ').toStdString();
            } else {
                // MIDI mode plays the pause that ends a line longer than its written whole
                // (5 x tempo and a step, not 4 x (tempo + 1)): with one tempo a line, the
                // line's notes cannot all stand on their beats, and MuseScore writes them
                // as it hears them
                std::cout << poem << " MIDI mode: " << lines << " bars, " << score.ties
                          << " ties inside them\n";
            }
        }
    }
}

} // namespace
} // namespace ruvo::testing
