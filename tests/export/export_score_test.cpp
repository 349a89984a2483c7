// The melody as a MusicXML score: ruvo-cli's .musicxml and .mxl read back as MusicXML (the
// notes, lyrics, measures and marks compared with the melody's MIDI file), by MuseScore 3 (what
// it plays back and the lyrics it keeps) and by LilyPond (it engraves the page).

#include "export/music_xml.h"
#include "export_test_util.h"
#include "platform/virtual/virtual_sound_services.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

/// A score read back from its MusicXML.
struct ScoreReading {
    // Empty when the XML was read to its end without an error; the tests check it before the other
    // fields.
    QString error;
    QString title;
    bool hasCreator = false;
    // Stays -1 when the score names no program, a value that no MIDI program has.
    int program = -1;
    QStringList clefs;
    QStringList times;   ///< "17/2", one per <time>
    int hiddenTimes = 0; ///< those with print-object="no"
    QStringList barStyles;
    int measures = 0;
    // Counts only the breaks, so a score of four lines has three: the first line needs none.
    int newSystems = 0;
    // Kept as text, so that the tests compare the digits as written, such as "685.71", and not a
    // parsed number.
    QString beatUnit, perMinute, soundTempo;
    struct Note {
        bool rest = false;
        QString step;
        int alter = 0;
        int octave = 0;
        // In the score's own units. The tests expect 4 for a whole note, 2 for a half and 1 for a
        // quarter, so a unit is a quarter note.
        int duration = 0;
        QString type;
        bool accent = false;
        QString syllabic, lyric;
        /// the MIDI note number of the pitch
        int midi() const {
            // The position of a letter in this string is its distance from C in semitones; the
            // spaces stand for the black keys. C is at 0, E at 4, F at 5 and B at 11.
            static const QString kSteps = QStringLiteral("C D EF G A B");
            // MIDI counts C of octave 4 as 60, hence the octave plus one. G sharp in octave 2 is
            // 12 * 3 + 7 + 1 = 44. The result means something only for a note with a pitch, not
            // for a rest.
            return 12 * (octave + 1) + static_cast<int>(kSteps.indexOf(step)) + alter;
        }
    };
    std::vector<Note> notes;
};

// Walks the elements once from start to end and does not check where they are nested. Lists and
// counters gather all the occurrences of an element, while a plain field such as the title or the
// tempo keeps the last one.
ScoreReading readScore(const QByteArray &bytes) {
    ScoreReading score;
    QXmlStreamReader xml(bytes);
    // Filled piece by piece while the reader is inside a note element: the start tag clears it and
    // the end tag stores it. Without the clearing, a rest would keep the pitch and lyric of the
    // note before it.
    ScoreReading::Note note;
    // Held from the beats element until the beat-type that follows, when the two are joined, as 17
    // and 2 become "17/2".
    QString beats;
    while (!xml.atEnd()) {
        // `readElementText()` moves past the end tag of the element it reads, so the end tag of a
        // note still arrives here, after all its children have been handled.
        if (!xml.readNext() || !xml.isStartElement()) {
            if (xml.isEndElement() && xml.name() == u"note")
                score.notes.push_back(note);
            continue;
        }
        // The name is a view into the reader's data, so it is compared before a branch moves the
        // reader on.
        const QStringView name = xml.name();
        if (name == u"work-title")
            score.title = xml.readElementText();
        else if (name == u"creator")
            score.hasCreator = true;
        else if (name == u"midi-program")
            score.program = xml.readElementText().toInt();
        else if (name == u"sign")
            score.clefs << xml.readElementText();
        else if (name == u"time")
            score.hiddenTimes += xml.attributes().value(QStringLiteral("print-object")) == u"no";
        else if (name == u"bar-style")
            score.barStyles << xml.readElementText();
        else if (name == u"beats")
            beats = xml.readElementText();
        else if (name == u"beat-type")
            score.times << beats + u'/' + xml.readElementText();
        else if (name == u"measure")
            ++score.measures;
        else if (name == u"print")
            score.newSystems += xml.attributes().value(QStringLiteral("new-system")) == u"yes";
        else if (name == u"beat-unit")
            score.beatUnit = xml.readElementText();
        else if (name == u"per-minute")
            score.perMinute = xml.readElementText();
        else if (name == u"sound")
            score.soundTempo = xml.attributes().value(QStringLiteral("tempo")).toString();
        else if (name == u"note")
            note = {};
        else if (name == u"rest")
            note.rest = true;
        else if (name == u"step")
            note.step = xml.readElementText();
        else if (name == u"alter")
            note.alter = xml.readElementText().toInt();
        else if (name == u"octave")
            note.octave = xml.readElementText().toInt();
        else if (name == u"duration")
            note.duration = xml.readElementText().toInt();
        else if (name == u"type")
            note.type = xml.readElementText();
        else if (name == u"accent")
            note.accent = true;
        else if (name == u"syllabic")
            note.syllabic = xml.readElementText();
        else if (name == u"text")
            note.lyric = xml.readElementText();
    }
    // Malformed XML also ends the loop, so the error has to be asked for afterwards. Whatever was
    // read before it is still returned.
    if (xml.hasError())
        score.error = xml.errorString();
    return score;
}

// Fixture that exports the sample poem to a temporary folder of the test's own. A score and the
// MIDI file made with the same options describe the same run, which lets `midiNotes` serve as the
// reference for the pitches in a score.
class ScoreExport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    /// Exports the sample poem with `options` to `name` in the temporary folder.
    QString exportSample(const QStringList &options, const QString &name) {
        const QString out = m_dir.filePath(name);
        const ProcessRun result = runCli(QStringList{"export", "--defaults"} + options +
                                         QStringList{samplePoemPath(), "-o", out});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return out;
    }

    QByteArray fileBytes(const QString &path) {
        QFile file(path);
        // The function returns a value, so it cannot stop the test here. A file that does not open
        // gives a recorded failure and empty bytes.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    /// The melody's notes as the MIDI file of the same run plays them.
    std::vector<int> midiNotes(const QStringList &options) {
        // Writes m.mid into the test's folder and replaces it on each call, so a test should not
        // use that name for a file of its own.
        const MidiFileReading file = readMidiFile(exportSample(options, QStringLiteral("m.mid")));
        EXPECT_TRUE(file.ok) << file.error.toStdString();
        std::vector<int> notes;
        // The melody is the second track. `at()` throws if the export has only one, where plain
        // indexing would read past the end.
        for (const MidiEvent &e : file.tracks.at(1).ofType("note_on"))
            notes.push_back(e.note);
        return notes;
    }

    QTemporaryDir m_dir;
};

/// The sample poem's lyrics, the syllables as written.
const QStringList kFirstLine = {"Как", "ны", "не",  "сби", "ра", "ет",
                                "ся",  "ве", "щий", "О",   "лег"};
// Matches the list above index by index: a word of one syllable is "single", a longer one runs
// from "begin" through "middle" to "end". The four syllables of the third word give begin, middle,
// middle, end.
const QStringList kFirstSyllabics = {"single", "begin", "end", "begin", "middle", "middle",
                                     "end",    "begin", "end", "begin", "end"};

TEST_F(ScoreExport, TheSamplePoemIsAScoreOfItsNotesLyricsAndLines) {
    const ProcessRun listed = runCli({"notes", "--defaults", samplePoemPath()});
    const QStringList codes = QString::fromUtf8(listed.out).split(u'\n', Qt::SkipEmptyParts);
    // Forty notes and four pauses. The pauses have entries in the score but no note in the MIDI
    // file.
    ASSERT_EQ(codes.size(), 44);
    const struct {
        QStringList options;
        // MusicXML counts programs from 1 and MIDI from 0, so instrument 5 is 6 here, and the
        // speaker's square wave, 80 in the MIDI file, is 81.
        int program;
        // The printed mark is rounded and the playback tempo is not. A whole note of 350 ms gives
        // 60000 / 350 = 171.43, shown as 171, while four times the exact value gives 685.71
        // quarter notes. For 404 ms the mark rounds up, from 148.51 to 149.
        QString perMinute, soundTempo; ///< whole notes (a whole number) and quarter notes a minute
    } cases[] = {
        {{"--beep"}, 81, "120", "480"},                        // a whole note is 5 x 100 ms
        {{"--beep", "--tempo", "70"}, 81, "171", "685.71"},    // 350 ms
        {{"--midi", "--instrument", "5"}, 6, "149", "594.06"}, // 4 x 101 ms
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const ScoreReading score =
            readScore(fileBytes(exportSample(c.options, QStringLiteral("s.musicxml"))));
        ASSERT_TRUE(score.error.isEmpty()) << score.error.toStdString();
        EXPECT_EQ(score.title, QStringLiteral("Как ныне сбирается вещий Олег"));
        EXPECT_FALSE(score.hasCreator) << "no composer or lyricist is invented";
        EXPECT_EQ(score.program, c.program);
        EXPECT_EQ(score.clefs, QStringList{"G"});
        EXPECT_EQ(score.beatUnit, QStringLiteral("whole"));
        EXPECT_EQ(score.perMinute, c.perMinute);
        EXPECT_EQ(score.soundTempo, c.soundTempo);
        // one measure and one system a line, each measure as long as its line
        EXPECT_EQ(score.measures, 4);
        EXPECT_EQ(score.newSystems, 3);
        // The upper number is the length of the line in half notes. The four add up to 62: 14
        // whole notes make 28, 26 half notes make 26 and four whole rests make 8.
        EXPECT_EQ(score.times, QStringList({"17/2", "14/2", "17/2", "14/2"}));
        EXPECT_EQ(score.hiddenTimes, 4) << "free time: no signature is shown";
        EXPECT_EQ(score.barStyles, QStringList{"light-heavy"}) << "the final barline";

        // every entry is a note or a rest of its length, the notes at the pitches played
        ASSERT_EQ(score.notes.size(), static_cast<std::size_t>(codes.size()));
        const std::vector<int> played = midiNotes(c.options);
        // Index into the MIDI notes. It moves on only for entries that sound, because a rest has
        // no counterpart in the MIDI file.
        std::size_t sounded = 0;
        QStringList lyrics, syllabics;
        int accents = 0;
        for (std::size_t i = 0; i < score.notes.size(); ++i) {
            SCOPED_TRACE(codes[i].toStdString());
            const ScoreReading::Note &n = score.notes[i];
            // The leading digit of a code divides a whole note of 4 quarters: 1 gives 4 and 2
            // gives 2. The poem has no other lengths, so the type below is either whole or half.
            const int quarters = 4 / codes[i].left(1).toInt();
            EXPECT_EQ(n.duration, quarters);
            EXPECT_EQ(n.type, quarters == 4 ? u"whole" : u"half");
            EXPECT_EQ(n.rest, codes[i][1] == u'P');
            EXPECT_EQ(n.accent, !n.rest && quarters == 4) << "a whole note is played louder";
            if (n.rest)
                continue;
            // Stops before reading past the MIDI notes if the score has more of them. The
            // comparison after the loop catches the opposite case, MIDI notes that the score
            // lacks.
            ASSERT_LT(sounded, played.size());
            EXPECT_EQ(n.midi(), played[sounded++]);
            lyrics << n.lyric;
            syllabics << n.syllabic;
            accents += n.accent;
        }
        EXPECT_EQ(sounded, played.size());
        EXPECT_EQ(lyrics.mid(0, 11), kFirstLine);
        EXPECT_EQ(syllabics.mid(0, 11), kFirstSyllabics);
        EXPECT_EQ(accents, 14) << "one a stressed vowel";
    }
}

TEST_F(ScoreExport, CodesBecomePitchesAndLowMelodiesTheBassClef) {
    // 2C3 is middle C; a sharp is an alter of 1; entries that sound nothing are left out
    const NoteList notes{u"2C3", u"2C#3", u"1A2", u"4B4", u"2X", u"1P", u"4G#1", u"2C2", u"2D2"};
    // One lyric for each code, index by index. The code 2X sounds nothing, and its lyric "д" must
    // vanish with it; were only the entry dropped, the later syllables would move to the wrong
    // notes.
    const QStringList lyrics{"а", "б", "в", "г", "д", "", "е", "ж", "з"};
    // Both modes must give the same score, since pitches and written lengths come from the codes
    // and not from how they are played.
    for (const bool midi : {false, true}) {
        SCOPED_TRACE(midi);
        MelodySettings settings;
        settings.midiMode = midi;
        VirtualSoundServices clock;
        // Builds the score in memory from a recorded melody instead of running the program, so
        // codes can be tried that a poem might not produce.
        const ScoreReading score =
            readScore(musicXml(recordMelody(notes, lyrics, settings, clock)));
        ASSERT_TRUE(score.error.isEmpty()) << score.error.toStdString();
        const struct {
            QString step;
            int alter, octave, duration;
            bool rest;
            QString lyric;
        } expected[] = {{"C", 0, 4, 2, false, "а"}, {"C", 1, 4, 2, false, "б"},
                        {"A", 0, 3, 4, false, "в"}, {"B", 0, 5, 1, false, "г"},
                        {"", 0, 0, 4, true, ""},    {"G", 1, 2, 1, false, "е"},
                        {"C", 0, 3, 2, false, "ж"}, {"D", 0, 3, 2, false, "з"}};
        // Nine codes give eight entries, because the silent one is left out while the pause stays
        // as a rest.
        ASSERT_EQ(score.notes.size(), std::size(expected));
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            SCOPED_TRACE(i);
            const auto &e = expected[i];
            const auto &n = score.notes[i];
            EXPECT_EQ(n.rest, e.rest);
            EXPECT_EQ(n.duration, e.duration);
            EXPECT_EQ(n.lyric, e.lyric);
            if (!e.rest) {
                EXPECT_EQ(n.step, e.step);
                EXPECT_EQ(n.alter, e.alter);
                EXPECT_EQ(n.octave, e.octave);
            }
        }
        // The notes below middle C (60) are A3, G sharp 2, C3 and D3, numbers 57, 44, 48 and 50.
        // They are the majority, so the bass clef suits the melody.
        EXPECT_EQ(score.clefs, QStringList{"F"}) << "four of the seven notes lie below middle C";
    }
}

TEST_F(ScoreExport, TheCompressedScoreIsAZipThatNamesItsScore) {
    const QString mxl = exportSample({}, QStringLiteral("s.mxl"));
    // The archive is read by Python's own zip module, so the check does not depend on the code
    // that wrote it. `testzip()` compares the checksums of the entries, and a failed assert there
    // gives the exit code that the test looks at.
    const ProcessRun listed =
        runProcess(QStringLiteral("/usr/bin/python3"),
                   {"-c",
                    "import sys, zipfile\n"
                    "z = zipfile.ZipFile(sys.argv[1])\n"
                    "assert z.testzip() is None\n"
                    "first = z.infolist()[0]\n"
                    "print(first.filename, first.compress_type, z.read('mimetype').decode())\n"
                    "print(' '.join(z.namelist()))\n"
                    "sys.stdout.write(z.read('META-INF/container.xml').decode())\n",
                    mxl});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QStringList lines = QString::fromUtf8(listed.out).split(u'\n');
    // Compression type 0 means stored. With the mimetype first and not compressed, a program can
    // recognise the format from the first bytes without unpacking anything.
    EXPECT_EQ(lines.value(0), QStringLiteral("mimetype 0 application/vnd.recordare.musicxml"))
        << "the mimetype first and stored";
    EXPECT_EQ(lines.value(1), QStringLiteral("mimetype META-INF/container.xml score.musicxml"));
    EXPECT_TRUE(listed.out.contains("full-path=\"score.musicxml\""));
    // Exported with the same empty options as the archive, so the two scores may be compared byte
    // for byte. It follows that a score must hold nothing that changes from one run to the next.
    const QString plain = exportSample({}, QStringLiteral("s.musicxml"));
    // The bytes go through the buffer under standard output, which leaves them as they are;
    // writing text could change the encoding.
    const ProcessRun inside = runProcess(
        QStringLiteral("/usr/bin/python3"),
        {"-c",
         "import sys, zipfile\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read("
         "'score.musicxml'))",
         mxl});
    EXPECT_EQ(inside.out, fileBytes(plain)) << "the same score inside";
}

TEST_F(ScoreExport, MuseScorePlaysTheMelodyAndKeepsTheLyrics) {
    if (!haveMuseScore())
        GTEST_SKIP() << "mscore3 is missing (scripts/install-deps installs musescore3)";
    for (const QString &name : {QStringLiteral("s.musicxml"), QStringLiteral("s.mxl")}) {
        for (const QStringList &options : {QStringList{"--beep"}, QStringList{"--midi"}}) {
            SCOPED_TRACE((name + u' ' + options.join(u' ')).toStdString());
            const QString path = exportSample(options, name);
            const MuseScoreReading score = readWithMuseScore(path, m_dir.path());
            ASSERT_TRUE(score.ok) << score.error.toStdString();
            // the notes it plays back: the melody's, in order
            std::vector<int> played;
            // All the tracks are searched, as it is MuseScore that decides how the parts are laid
            // out in its file. A note-on with velocity 0 ends a note in MIDI, so it is not
            // counted.
            for (const MidiTrack &track : score.played.tracks)
                for (const MidiEvent &e : track.ofType("note_on"))
                    if (e.velocity > 0)
                        played.push_back(e.note);
            EXPECT_EQ(played, midiNotes(options));
            ASSERT_EQ(score.lyrics.size(), 40);
            EXPECT_EQ(score.lyrics.mid(0, 11), kFirstLine);
            EXPECT_EQ(score.syllabics.mid(0, 11), kFirstSyllabics);
            EXPECT_EQ(score.accents, 14);
            EXPECT_EQ(score.systemBreaks, 3);
            EXPECT_EQ(score.timeSignatures, QStringList({"17/2", "14/2", "17/2", "14/2"}));
            EXPECT_EQ(score.shownTimeSignatures, 0);
            EXPECT_EQ(score.barLines, QStringList{"end"});
            EXPECT_TRUE(score.title.join(u' ').contains(u"Как ныне сбирается вещий Олег"))
                << score.title.join(u'|').toStdString();
            if (options.first() == u"--beep") {
                // at the run's speed: a quarter note of 125 ms
                ASSERT_FALSE(score.played.tempos.empty());
                // MIDI tempo is in microseconds a quarter note. A whole note of 500 ms has
                // quarters of 125 ms, which is 125000.
                EXPECT_EQ(score.played.tempos.front(), 125000);
                EXPECT_EQ(score.partNames.value(0).isEmpty(), false);
            }
        }
    }
}

TEST_F(ScoreExport, LilyPondEngravesTheScore) {
    const QString musicxml2ly = QStandardPaths::findExecutable(QStringLiteral("musicxml2ly"));
    const QString lilypond = QStandardPaths::findExecutable(QStringLiteral("lilypond"));
    // The two tools run one after the other, the converter first and then the engraver on its
    // result, so the test needs both.
    if (musicxml2ly.isEmpty() || lilypond.isEmpty())
        GTEST_SKIP() << "musicxml2ly or lilypond is missing (scripts/install-deps installs "
                        "lilypond)";
    const QString path = exportSample({}, QStringLiteral("s.musicxml"));
    const QString ly = m_dir.filePath(QStringLiteral("s.ly"));
    const ProcessRun converted = runProcess(musicxml2ly, {"-o", ly, path});
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    const QString source = QString::fromUtf8(fileBytes(ly));
    EXPECT_TRUE(source.contains(u"Как ныне сбирается вещий Олег"));
    EXPECT_EQ(source.count(u"\\break"), 3) << "a system a line";
    EXPECT_TRUE(source.contains(u"\\time 17/2 \\omit Staff.TimeSignature"))
        << "the signature hidden";
    // Two hyphens between quoted syllables are LilyPond's way to write the hyphen inside a word.
    // It comes from the begin and end marks of the score.
    EXPECT_TRUE(source.contains(u"\"ны\" -- \"не\"")) << "the hyphen between a word's syllables";
    // The output is given without an extension; LilyPond adds .png itself, which gives the name
    // checked at the end.
    const ProcessRun engraved =
        runProcess(lilypond, {"--png", "-o", m_dir.filePath(QStringLiteral("s")), ly});
    EXPECT_EQ(engraved.exitCode, 0) << engraved.err.toStdString();
    // Warnings do not change LilyPond's exit code, so its log is searched as well.
    const QString log = QString::fromUtf8(engraved.err).toLower();
    EXPECT_FALSE(log.contains(u"error")) << log.toStdString();
    EXPECT_FALSE(log.contains(u"warning")) << log.toStdString();
    // A file that is missing has size 0 here, so this also fails when no page was written.
    EXPECT_GT(QFileInfo(m_dir.filePath(QStringLiteral("s.png"))).size(), 10000);
}

/// What a musician found odd in the score of «Парус», as MuseScore and LilyPond read it: the
/// syllables split as a Russian reader splits them, the words without a vowel tied to the next,
/// no time signature shown and the final barline, a stanza break's rest on the line before it
/// (twelve systems for twelve lines), and a whole-number metronome mark.
class ParusScore : public ScoreExport {
protected:
    QString exportParus() {
        const QString out = m_dir.filePath(QStringLiteral("parus.musicxml"));
        // MIDI mode sets the speed that the tests below expect: a whole note of 4 x 101 ms, shown
        // as 149 a minute.
        const ProcessRun result =
            runCli({"export", "--defaults", "--midi", RUVO_TEST_DATA_DIR "/parus.txt", "-o", out});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return out;
    }

    /// Syllables of the poem that a reader must find, each after the one before it.
    static QStringList expectedSyllables() {
        // A selection in the order of the poem, not the full list of syllables. The tie sign joins
        // a word without a vowel to the word after it, so both are sung on one note.
        return {"Бе",     "ле",  "ет",   "па",  "рус",  "В‿ту", "ма",   "не",
                "в‿стра", "не",  "гнёт", "ся",  "скры", "пит",  "солн", "ца",
                "мя",     "теж", "ный",  "буд", "то",   "в‿бу", "рях"};
    }
};

TEST_F(ParusScore, MuseScoreShowsNoneOfTheOddities) {
    if (!haveMuseScore())
        GTEST_SKIP() << "mscore3 is missing (scripts/install-deps installs musescore3)";
    const MuseScoreReading score = readWithMuseScore(exportParus(), m_dir.path());
    ASSERT_TRUE(score.ok) << score.error.toStdString();
    qsizetype at = 0;
    for (const QString &syllable : expectedSyllables()) {
        // The search starts at the previous match and not after it. Neighbours in the list differ,
        // so two of them cannot match at the same place, while a syllable that returns later, such
        // as "не", has to be found again further on.
        at = score.lyrics.indexOf(syllable, at);
        EXPECT_GE(at, 0) << syllable.toStdString() << " in "
                         << score.lyrics.join(u'|').toStdString();
        // A missing syllable gives -1, which `indexOf` would take as a position counted from the
        // end. Going back to 0 lets the remaining syllables be searched for properly.
        at = std::max<qsizetype>(at, 0);
    }
    // The list is searched for a whole lyric equal to this letter, so syllables that merely
    // contain it do not count.
    EXPECT_FALSE(score.lyrics.contains(QStringLiteral("в"))) << "a vowelless word alone";
    EXPECT_EQ(score.shownTimeSignatures, 0) << score.timeSignatures.join(u' ').toStdString();
    EXPECT_EQ(score.barLines, QStringList{"end"});
    EXPECT_EQ(score.systemBreaks, 11) << "a system a line, none for a stanza break";
    // Makes sure there is a text before `front()` is called, and that the tempo is marked once
    // only.
    ASSERT_EQ(score.tempoTexts.size(), 1);
    EXPECT_TRUE(score.tempoTexts.front().endsWith(u"= 149"))
        << score.tempoTexts.front().toStdString();
}

TEST_F(ParusScore, LilyPondShowsNoneOfTheOddities) {
    const QString musicxml2ly = QStandardPaths::findExecutable(QStringLiteral("musicxml2ly"));
    // Only the converter is needed: this test reads the LilyPond source and engraves nothing.
    if (musicxml2ly.isEmpty())
        GTEST_SKIP() << "musicxml2ly is missing (scripts/install-deps installs lilypond)";
    const QString ly = m_dir.filePath(QStringLiteral("parus.ly"));
    const ProcessRun converted = runProcess(musicxml2ly, {"-o", ly, exportParus()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    // Runs of spaces and line breaks become single spaces, so a word is found even where the
    // converter breaks a line between its syllables.
    const QString source = QString::fromUtf8(fileBytes(ly)).simplified();
    for (const char *words :
         {"\"солн\" -- \"ца\"", "\"буд\" -- \"то\"", "\"мя\" -- \"теж\" -- \"ный\"",
          "\"гнёт\" -- \"ся\"", "\"В‿ту\" -- \"ма\" -- \"не\""})
        EXPECT_TRUE(source.contains(QString::fromUtf8(words))) << words;
    EXPECT_EQ(source.count(u"\\break"), 11) << "a system a line, none for a stanza break";
    // The two counts are compared with each other and not with a fixed number, so the check holds
    // however many times the length of a line changes.
    EXPECT_EQ(source.count(u"\\time"), source.count(u"\\omit Staff.TimeSignature"))
        << "every signature hidden";
    // In LilyPond the 1 before the equals sign is a whole note.
    EXPECT_TRUE(source.contains(u"\\tempo 1=149")) << "a whole number of whole notes";
    EXPECT_TRUE(source.contains(u"\\bar \"|.\"")) << "the final barline";
}

} // namespace
} // namespace ruvo::testing
