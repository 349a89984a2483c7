// ruvo-cli export to .mid, read back by an independent reader (mido) and compared with the
// traced run of the same melody on the virtual clock.

#include "export_test_util.h"
#include "platform/synth/sound_font.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

namespace ruvo::testing {
namespace {

class ExportMidi : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test writes to a folder that
    // was not created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    /// Exports with `options` to OUT in the temporary folder and reads it back.
    MidiFileReading exportAndRead(const QStringList &options, const QString &name = "out.mid") {
        const QString out = m_dir.filePath(name);
        const ProcessRun result =
            runCli(QStringList{"export", "--defaults"} + options + QStringList{"-o", out});
        // ASSERT macros cannot be used in a function that returns a value, so a failed export is
        // only recorded and the reading is still returned. Callers have to check `ok` or the
        // number of tracks before they index into it.
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        MidiFileReading reading = readMidiFile(out);
        EXPECT_TRUE(reading.ok) << reading.error.toStdString();
        return reading;
    }

    std::vector<TraceLine> trace(const QStringList &options) {
        // The options may carry the poem's path as well as switches; they go last here, while the
        // export puts them before -o.
        const ProcessRun result =
            runCli(QStringList{"play", "--defaults", "--virtual-clock", "--trace"} + options);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return traceLines(result.out);
    }

    QTemporaryDir m_dir;
};

/// The notes of every track that strike (velocity above 0), in order of time.
std::vector<int> soundingNotes(const MidiFileReading &file) {
    std::vector<std::pair<int, int>> timed;
    for (const MidiTrack &track : file.tracks)
        for (const MidiEvent &e : track.events)
            if (e.type == u"note_on" && e.velocity > 0)
                timed.push_back({e.tick, e.note});
    // Only the ticks are compared, and the sort is stable, so notes struck at the same tick stay
    // in track order and then in event order. For example (480, 60) from one track and (480, 40)
    // from a later one come out as 60, 40.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<int> notes;
    for (const auto &t : timed)
        notes.push_back(t.second);
    return notes;
}

// Reads a traced MIDI byte, which is written in hexadecimal without a prefix: "3C" gives 60. Text
// that is not a hexadecimal number gives 0.
int hexByte(const QString &text) {
    return text.toInt(nullptr, 16);
}

/// The traced lines that strike a melody note: MIDI note-ons and speaker tones.
std::vector<TraceLine> soundedNotes(const std::vector<TraceLine> &trace) {
    std::vector<TraceLine> notes;
    // `value()` yields an empty string for a field that is not there, so short trace lines are
    // passed over instead of being indexed out of range. The status is compared as the text "90",
    // which is a note-on on the first MIDI channel; note-ons on other channels are not collected.
    for (const TraceLine &line : trace)
        if (line.fields.value(0) == u"tone" ||
            (line.fields.value(0) == u"midi" && line.fields.value(1) == u"90"))
            notes.push_back(line);
    return notes;
}

TEST_F(ExportMidi, MidiModeMelodyHasTheTracedTimesNoteOffsAndLyrics) {
    const QStringList options{"--midi", "--instrument", "5", samplePoemPath()};
    const MidiFileReading file = exportAndRead(options);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.type, 1);
    // 480 ticks a quarter note, and a tempo a bar that keeps every event within 5 ms of its
    // time, counted from the first note, where the file starts
    EXPECT_EQ(file.ticksPerBeat, 480);
    ASSERT_FALSE(file.tempos.empty());
    // Note-ons are held to the run tolerance alone. Program changes and note-offs get the
    // half-tick allowance on top, because their times are rounded to a whole tick.
    const double tolerance = kRunToleranceMs + halfTickMs(file);
    ASSERT_EQ(file.tracks.size(), 2u);
    const MidiTrack &melody = file.tracks[1];

    // the traced run: program changes, note-ons and the sleep after each note
    std::vector<TraceLine> programs, notes;
    std::vector<int> noteEnds; // where the entry after each note starts
    for (const TraceLine &line : trace(options)) {
        if (line.fields.value(0) == u"midi" && line.fields.value(1) == u"C0")
            programs.push_back(line);
        else if (line.fields.value(0) == u"midi" && line.fields.value(1) == u"90")
            notes.push_back(line);
        else if (line.fields.value(0) == u"sleep" && noteEnds.size() < notes.size())
            noteEnds.push_back(line.t + line.fields.value(1).toInt() + 1); // + the yield
    }
    ASSERT_EQ(notes.size(), 40u) << "the sample poem has 40 vowels";
    ASSERT_EQ(noteEnds.size(), notes.size());
    const int start = notes[0].t; // what comes before the first note is at tick 0
    // A program change is sent before the note it serves, so its difference from the start can be
    // negative; a change 3 ms before the first note becomes 0 instead of -3, as the file has no
    // time before tick 0.
    const auto fromStart = [start](int t) { return std::max(0, t - start); };

    const auto filePrograms = melody.ofType("program_change");
    ASSERT_EQ(filePrograms.size(), programs.size());
    for (std::size_t i = 0; i < programs.size(); ++i) {
        EXPECT_NEAR(filePrograms[i].ms, fromStart(programs[i].t), tolerance);
        EXPECT_EQ(filePrograms[i].channel, 0);
        // The file stores the program counted from 0, the same number that --instrument takes.
        EXPECT_EQ(filePrograms[i].program, 5);
    }
    const auto noteOns = melody.ofType("note_on");
    const auto noteOffs = melody.ofType("note_off");
    ASSERT_EQ(noteOns.size(), notes.size());
    ASSERT_EQ(noteOffs.size(), notes.size()) << "every note is turned off";
    // The melody sounds one note at a time, so the note-on and the note-off with the same index
    // belong together. The check that both carry the same note number would catch a pairing that
    // has slipped.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(noteOns[i].ms, fromStart(notes[i].t), kRunToleranceMs);
        EXPECT_EQ(noteOns[i].note, hexByte(notes[i].fields[2]));
        EXPECT_EQ(noteOns[i].velocity, hexByte(notes[i].fields[3]));
        EXPECT_EQ(noteOffs[i].note, noteOns[i].note);
        EXPECT_NEAR(noteOffs[i].ms, fromStart(noteEnds[i]), tolerance)
            << "the note ends where the next entry starts";
    }

    // a lyric, in UTF-8, at every note: the syllable as it is written, without the stress mark
    const auto lyrics = melody.ofType("lyrics");
    ASSERT_EQ(lyrics.size(), notes.size());
    // Lyrics are compared by tick and not by milliseconds: a reader attaches a syllable to the
    // note at the very same tick, so no tolerance is given.
    for (std::size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ(lyrics[i].tick, noteOns[i].tick);
    QStringList firstLine;
    for (std::size_t i = 0; i < 10; ++i)
        firstLine << lyrics[i].text;
    EXPECT_EQ(firstLine,
              QStringList({"Как", "ны", "не", "сби", "ра", "ет", "ся", "ве", "щий", "О"}));
    EXPECT_EQ(lyrics[10].text, QStringLiteral("лег"));
    EXPECT_EQ(melody.name, QStringLiteral("Мелодия"));
}

TEST_F(ExportMidi, SpeakerModeTonesBecomeNotesOfTheirLength) {
    // Neither --midi nor --beep is given: with the defaults the melody goes to the speaker, which
    // is why the trace is searched for tones and not for MIDI messages.
    const QStringList options{"--tempo", "120", samplePoemPath()};
    const MidiFileReading file = exportAndRead(options);
    ASSERT_TRUE(file.ok);
    ASSERT_EQ(file.tracks.size(), 2u);
    const MidiTrack &melody = file.tracks[1];
    const auto programs = melody.ofType("program_change");
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].program, 80) << "Lead 1 (square), the speaker's wave";

    std::vector<TraceLine> tones;
    for (const TraceLine &line : trace(options))
        if (line.fields.value(0) == u"tone")
            tones.push_back(line);
    const auto noteOns = melody.ofType("note_on");
    const auto noteOffs = melody.ofType("note_off");
    ASSERT_EQ(tones.size(), 40u);
    ASSERT_EQ(noteOns.size(), tones.size());
    ASSERT_EQ(noteOffs.size(), tones.size());
    const double tolerance = kRunToleranceMs + halfTickMs(file);
    const int start = tones[0].t;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        SCOPED_TRACE(i);
        const double hz = tones[i].fields[1].toDouble();
        EXPECT_NEAR(noteOns[i].ms, tones[i].t - start, kRunToleranceMs);
        // Note 69 is the A of 440 Hz, and each doubling of the frequency adds 12 semitones: 880 Hz
        // gives 81. Rounding absorbs a frequency that is not exactly in tune, as 262 Hz gives
        // about 60.02 and so note 60.
        EXPECT_EQ(noteOns[i].note, std::lround(69 + 12 * std::log2(hz / 440.0)));
        // A tone carries its own length in the third field, so the note ends at the tone's start
        // plus that length, not at the start of the next entry as in MIDI mode.
        EXPECT_NEAR(noteOffs[i].ms, tones[i].t + tones[i].fields[2].toInt() - start, tolerance);
    }
    EXPECT_EQ(melody.ofType("lyrics").size(), tones.size());
}

/// The tick where each sounding note's entry begins on the written melody of `poem`, from
/// the first note: a "2" note is a half note (960 ticks), a "1" note and a pause a whole one.
std::vector<int> writtenBeats(const QString &poem) {
    const ProcessRun listed = runCli({"notes", "--defaults", poem});
    EXPECT_EQ(listed.exitCode, 0);
    std::vector<int> beats;
    // Counting starts at the first entry of the melody. The poems used here must therefore open
    // with a note, since tick 0 of the exported file is the first note.
    int tick = 0;
    for (const QString &code : QString::fromUtf8(listed.out).split(u'\n', Qt::SkipEmptyParts)) {
        // A pause adds no beat but still moves the position. The codes 2C3, 1P, 2D2 give beats 0
        // and 2880: the note takes 960 ticks and the pause 1920. A code needs at least two
        // characters for this test.
        if (code[1] != u'P')
            beats.push_back(tick);
        // The leading digit is the divisor of a whole note of 1920 ticks, so it has to be 1 or
        // more.
        tick += 480 * 4 / code.left(1).toInt();
    }
    return beats;
}

TEST_F(ExportMidi, NotesBeginOnTheBeatsOfTheirWrittenLengthsWhereThatKeepsTheirTime) {
    // what a notation program reads: each note on its beat, however long the poem, in speaker
    // mode; in MIDI mode a note is left at its time only where its beat is more than 5 ms from
    // it (a pause there lasts longer than its written share, and one tempo a line spreads
    // that over the line's notes)
    for (const QString &poem :
         {samplePoemPath(), QStringLiteral(RUVO_TEST_DATA_DIR "/parus.txt")}) {
        // The written lengths depend on neither mode nor tempo, so one list per poem serves all
        // the combinations below.
        const std::vector<int> beats = writtenBeats(poem);
        for (const char *mode : {"--midi", "--beep"}) {
            for (const char *tempo : {"50", "100", "300"}) {
                SCOPED_TRACE(poem.toStdString() + " " + mode + " " + tempo);
                const MidiFileReading file = exportAndRead({mode, "--tempo", tempo, poem});
                ASSERT_EQ(file.tracks.size(), 2u);
                const auto noteOns = file.tracks[1].ofType("note_on");
                ASSERT_EQ(noteOns.size(), beats.size());
                const std::vector<TraceLine> played =
                    soundedNotes(trace({mode, "--tempo", tempo, poem}));
                ASSERT_EQ(played.size(), beats.size());
                std::set<int> barsOffBeat; // the start ticks of the bars with such a note
                int offBeat = 0;
                for (std::size_t i = 0; i < beats.size(); ++i) {
                    if (noteOns[i].tick == beats[i])
                        continue;
                    ++offBeat;
                    // A note may leave its beat only if standing there would break its timing.
                    // With a tolerance of 5 ms, a beat at 2000 ms and a note played at 2003 ms
                    // fail the test, because the beat was close enough to use.
                    EXPECT_GT(std::abs(msAtTick(file, beats[i]) - (played[i].t - played[0].t)),
                              kRunToleranceMs)
                        << "note " << i << " could stand on its beat";
                    // Finds the bar that holds the note: the last time signature at or before its
                    // tick. This relies on the signatures being in order of time. The set then
                    // counts a bar once, however many of its notes are off the beat.
                    int bar = 0;
                    for (const MidiEvent &signature : file.tracks[0].ofType("time_signature"))
                        if (signature.tick <= noteOns[i].tick)
                            bar = signature.tick;
                    barsOffBeat.insert(bar);
                }
                // Wrapping `mode` in a string compares its characters, where comparing the two
                // pointers would not.
                if (std::string(mode) == "--beep") {
                    EXPECT_EQ(offBeat, 0);
                    continue;
                }
                // The MIDI mode figures are printed for the reader of the log and not checked; the
                // limit on them is the per-note check above.
                std::cout << QFileInfo(poem).fileName().toStdString() << ", MIDI mode, tempo "
                          << tempo << ": " << offBeat << " of " << beats.size()
                          << " notes off their beats, in " << barsOffBeat.size() << " of "
                          << file.tracks[0].ofType("time_signature").size() << " bars\n";
            }
        }
    }
}

TEST_F(ExportMidi, MuseScoreReadsTheNotesTheirNamesAndLyrics) {
    if (!haveMuseScore())
        GTEST_SKIP() << "mscore3 is missing (scripts/install-deps installs musescore3)";
    for (const char *mode : {"--midi", "--beep"}) {
        SCOPED_TRACE(mode);
        const QString mid = m_dir.filePath(QStringLiteral("read.mid"));
        ASSERT_EQ(runCli({"export", "--defaults", mode, samplePoemPath(), "-o", mid}).exitCode, 0);
        const MuseScoreReading score = readWithMuseScore(mid, m_dir.path());
        ASSERT_TRUE(score.ok) << score.error.toStdString();
        const MidiFileReading ours = readMidiFile(mid);
        ASSERT_EQ(ours.tracks.size(), 2u);
        EXPECT_TRUE(score.partNames.join(u' ').contains(u"Мелодия"))
            << score.partNames.join(u' ').toStdString();
        ASSERT_GE(score.lyrics.size(), 11);
        EXPECT_EQ(score.lyrics.mid(0, 11), QStringList({"Как", "ны", "не", "сби", "ра", "ет", "ся",
                                                        "ве", "щий", "О", "лег"}));
        // the notes it plays back, tied ones once: ours, in our order
        EXPECT_EQ(soundingNotes(score.played), soundingNotes(ours));
        // Two empty lists would also compare equal, so the number of notes is checked as well.
        EXPECT_EQ(soundingNotes(ours).size(), 40u);
    }
}

TEST_F(ExportMidi, AccompanimentHasMelodyBassAndDrumsAtTheStepTime) {
    const MidiFileReading file = exportAndRead({"--accompaniment", samplePoemPath()});
    ASSERT_TRUE(file.ok);
    ASSERT_EQ(file.tracks.size(), 4u);

    // what the auto-composition plays: the accompaniment text through the sequencer
    const ProcessRun text = runCli({"accompaniment", "--defaults", samplePoemPath()});
    ASSERT_EQ(text.exitCode, 0);
    // The text goes in through standard input, which "-" stands for. The step of 150 ms has to
    // match the one the export uses, since the times are compared below.
    const ProcessRun played = runCli(
        {"sequence", "--sections", "0 + 1 + 2", "--step", "150", "--virtual-clock", "--trace", "-"},
        text.out);
    ASSERT_EQ(played.exitCode, 0) << played.err.toStdString();
    std::map<int, std::vector<std::pair<int, int>>> tracedNotes; // channel -> (tick, note)
    for (const TraceLine &line : traceLines(played.out)) {
        // The high half of a status byte is the kind of message and the low half the channel: 99
        // is a note-on (90) on channel 9.
        const int status = hexByte(line.fields.value(1));
        if ((status & 0xF0) == 0x90)
            tracedNotes[status & 0x0F].push_back({line.t, hexByte(line.fields[2])});
    }

    const struct {
        int channel;
        int program;
        // MIDI channels are counted from 0 here, so 9 is the channel that General MIDI keeps for
        // percussion.
        QString name;
    } expected[] = {{0, 3, "Мелодия"}, {1, 7, "Бас"}, {9, 0, "Ударные"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].channel);
        // The first track holds none of the three parts, hence the shift by one.
        const MidiTrack &track = file.tracks[i + 1];
        EXPECT_EQ(track.name, expected[i].name);
        const auto programs = track.ofType("program_change");
        ASSERT_FALSE(programs.empty());
        EXPECT_EQ(programs[0].program, expected[i].program);
        EXPECT_EQ(programs[0].tick, 0);
        // a step is an eighth note: every note starts on one
        for (const MidiEvent &e : track.ofType("note_on"))
            EXPECT_EQ(e.tick % 240, 0) << e.tick;
        std::vector<std::pair<int, int>> notes;
        for (const MidiEvent &e : track.events) {
            // Track names and other meta events belong to no channel in MIDI, so a negative
            // channel is accepted beside the part's own.
            EXPECT_TRUE(e.channel < 0 || e.channel == expected[i].channel);
            if (e.type == u"note_on")
                notes.push_back({static_cast<int>(std::lround(e.ms)), e.note});
        }
        // The times must match to the millisecond, with no tolerance. That works because 240 ticks
        // last exactly one step of 151 ms, so rounding loses nothing. Notes struck together must
        // also come in the same order as in the trace.
        EXPECT_EQ(notes, tracedNotes[expected[i].channel]);
        EXPECT_EQ(track.ofType("note_off").size(), notes.size()) << "no note hangs";
        EXPECT_TRUE(track.ofType("lyrics").empty());
    }
    // steps of 150 ms: every note starts a whole number of steps (plus the polling) apart
    EXPECT_EQ(tracedNotes[0].at(1).first - tracedNotes[0].at(0).first, 2 * 151);
}

TEST_F(ExportMidi, FluidsynthRendersTheExportsWithoutComplaint) {
    const QString font = findSoundFont();
    ASSERT_FALSE(font.isEmpty()) << "timgm6mb-soundfont is installed by scripts/install-deps";
    for (const QStringList &options :
         {QStringList{"--midi"}, QStringList{"--beep"}, QStringList{"--accompaniment"}}) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        const QString mid = m_dir.filePath(QStringLiteral("render.mid"));
        const QString wav = m_dir.filePath(QStringLiteral("render.wav"));
        ASSERT_EQ(runCli(QStringList{"export", "--defaults"} + options +
                         QStringList{samplePoemPath(), "-o", mid})
                      .exitCode,
                  0);
        // The options turn off the shell and MIDI input, which would otherwise wait for a user,
        // and write the sound to a file instead of an audio device.
        const ProcessRun rendered =
            runProcess(QStringLiteral("fluidsynth"), {"-ni", "-q", "-o", "synth.cpu-cores=1", "-F",
                                                      wav, "-r", "44100", font, mid});
        EXPECT_EQ(rendered.exitCode, 0) << rendered.err.toStdString();
        // The synthesizer can report a problem and still exit with 0, so both output streams are
        // searched, in lower case to match any spelling.
        const QString complaints = QString::fromUtf8(rendered.out + rendered.err).toLower();
        EXPECT_FALSE(complaints.contains(u"error")) << complaints.toStdString();
        EXPECT_FALSE(complaints.contains(u"warning")) << complaints.toStdString();
        EXPECT_FALSE(complaints.contains(u"invalid")) << complaints.toStdString();
        const WavReading audio = readWav(wav);
        ASSERT_TRUE(audio.ok);
        // A silent recording would pass every check before this one, so some loudness is required.
        EXPECT_GT(audio.rms(0, 13000), 0.001) << "the file's notes sound";
    }
}

TEST_F(ExportMidi, BadTargetsAreUsageErrorsAndLeaveNoFile) {
    const QString existing = m_dir.filePath(QStringLiteral("keep.mid"));
    // Each case pairs the arguments with a piece of the message that must appear in the error
    // output. The case without arguments has no target at all.
    const struct {
        QStringList args;
        const char *message;
    } cases[] = {
        {{"-o", m_dir.filePath("song.txt")},
         ".mid, .wav, .flac, .ogg, .opus, .mp3, .musicxml, .mxl, .pdf or .svg"},
        {{"-o", m_dir.filePath("song")},
         ".mid, .wav, .flac, .ogg, .opus, .mp3, .musicxml, .mxl, .pdf or .svg"},
        {{"--accompaniment", "-o", m_dir.filePath("song.musicxml")},
         "a score (MusicXML, PDF, SVG) holds the melody"},
        {{"-o", m_dir.filePath("missing/song.mid")}, "No such file or directory"},
        {{"-o", m_dir.path() + "/sub.wav"}, "Is a directory"},
        {{}, "-o OUT"},
        {{"--rate", "22050", "-o", m_dir.filePath("song.wav")}, "--rate"},
    };
    // This has to come before the loop: it turns the target sub.wav into an existing folder, which
    // one of the cases then names as its output.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("sub.wav")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProcessRun result =
            runCli(QStringList{"export", "--defaults", samplePoemPath()} + c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
    }
    // Only files are listed, so the folder made above does not count. The check stands after the
    // loop and covers all the cases at once.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList());
    (void)existing;
}

TEST_F(ExportMidi, ReplacesAnExistingFileWhole) {
    const QString out = m_dir.filePath(QStringLiteral("song.mid"));
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old content is far longer than the export. Had the new data been written over its
        // beginning, a tail of the old would remain and the size check below would fail. The
        // braces close the file, and so flush it, before the export runs.
        old.write(QByteArray(100000, 'x'));
    }
    ASSERT_EQ(runCli({"export", "--defaults", "--midi", samplePoemPath(), "-o", out}).exitCode, 0);
    const MidiFileReading file = readMidiFile(out);
    ASSERT_TRUE(file.ok) << file.error.toStdString();
    EXPECT_EQ(file.tracks.size(), 2u);
    EXPECT_LT(QFileInfo(out).size(), 100000);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"song.mid"})
        << "no temporary file is left beside it";
}

} // namespace
} // namespace ruvo::testing
