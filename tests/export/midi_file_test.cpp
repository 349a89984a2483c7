// The MIDI file of recorded performances at their edges, read back by mido: notes the device
// cannot play, long silences, an empty list, notes struck again on a sequencer track.

#include "export/midi_file.h"
#include "export_test_util.h"
#include "platform/virtual/virtual_sound_services.h"

#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace ruvo::testing {
namespace {

MidiFileReading writeAndRead(const Performance &performance) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("edge.mid"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(standardMidiFile(performance));
    file.close();
    MidiFileReading reading = readMidiFile(path);
    EXPECT_TRUE(reading.ok) << reading.error.toStdString();
    return reading;
}

Performance melody(const NoteList &notes, bool midi, int tempo = 100) {
    MelodySettings settings;
    settings.midiMode = midi;
    settings.tempo = tempo;
    QStringList lyrics;
    for (qsizetype i = 0; i < notes.size(); ++i)
        lyrics << QStringLiteral("с%1").arg(i);
    VirtualSoundServices clock(12345); // the recording counts from the run's start
    return recordMelody(notes, lyrics, settings, clock);
}

std::vector<int> recordedNoteOnTimes(const Performance &performance) {
    std::vector<int> times;
    for (const PerformanceEvent &e : performance.events) {
        if (e.kind == PerformanceEvent::Midi && (e.message & 0xF0) == 0x90)
            times.push_back(static_cast<int>(e.ms));
        if (e.kind == PerformanceEvent::Tone)
            times.push_back(static_cast<int>(e.ms));
    }
    return times;
}

std::vector<int> entryStartTimes(const Performance &performance) {
    std::vector<int> times;
    for (const PerformanceEvent &e : performance.events)
        if (e.kind == PerformanceEvent::EntryStart)
            times.push_back(static_cast<int>(e.ms));
    return times;
}

/// `times` of the run counted from its first note, where the file starts.
std::vector<int> fromFirstNote(const Performance &performance, std::vector<int> times) {
    const int start = recordedNoteOnTimes(performance).at(0);
    for (int &t : times)
        t -= start;
    return times;
}

/// Each of `events` sounds within kRunToleranceMs of its time in `times`.
void expectRunTimes(const std::vector<MidiEvent> &events, const std::vector<int> &times) {
    ASSERT_EQ(events.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(events[i].ms, times[i], kRunToleranceMs) << i;
}

TEST(MidiFile, NotesAboveTheMidiRangeAreSilentAndCarryNoLyric) {
    // 2G#8 is note 128: the sequencer sends nothing for it, in the file there is nothing
    const Performance performance = melody({u"2A3", u"2G#8", u"2B8", u"2C3"}, true);
    const MidiFileReading file = writeAndRead(performance);
    ASSERT_EQ(file.tracks.size(), 2u);
    const MidiTrack &track = file.tracks[1];
    const auto noteOns = track.ofType("note_on");
    ASSERT_EQ(noteOns.size(), 2u);
    EXPECT_EQ(noteOns[0].note, 57 + 12);
    EXPECT_EQ(noteOns[1].note, 48 + 12);
    std::vector<QString> lyrics;
    for (const MidiEvent &e : track.ofType("lyrics"))
        lyrics.push_back(e.text);
    EXPECT_EQ(lyrics, (std::vector<QString>{"с0", "с3"}));
    // the first note ends where the silent entry after it starts
    EXPECT_NEAR(track.ofType("note_off").at(0).ms,
                fromFirstNote(performance, entryStartTimes(performance)).at(1), kRunToleranceMs);
    expectRunTimes(noteOns, fromFirstNote(performance, recordedNoteOnTimes(performance)));
}

TEST(MidiFile, LongSilencesKeepTheirTime) {
    // a whole pause lasts 1.5 s at tempo 300: twelve of them need a three-byte delta time
    NoteList notes{u"1A3"};
    for (int i = 0; i < 12; ++i)
        notes.append(u"1P");
    notes.append(u"1A3");
    for (bool midi : {false, true}) {
        SCOPED_TRACE(midi);
        const Performance performance = melody(notes, midi, 300);
        const MidiFileReading file = writeAndRead(performance);
        ASSERT_EQ(file.tracks.size(), 2u);
        const auto noteOns = file.tracks[1].ofType("note_on");
        ASSERT_EQ(noteOns.size(), 2u);
        EXPECT_GT(noteOns[1].ms - noteOns[0].ms, 18000);
        expectRunTimes(noteOns, fromFirstNote(performance, recordedNoteOnTimes(performance)));
        EXPECT_EQ(noteOns[1].tick - noteOns[0].tick, 13 * 1920) << "thirteen whole notes";
        const auto noteOffs = file.tracks[1].ofType("note_off");
        ASSERT_EQ(noteOffs.size(), 2u);
        EXPECT_LT(noteOffs[0].tick, noteOns[1].tick) << "the first note ends before the pauses end";
    }
}

/// A note list of `runs`: each code as many times as it says.
NoteList noteRuns(std::initializer_list<std::pair<const char16_t *, int>> runs) {
    NoteList notes;
    for (const auto &[code, times] : runs)
        for (int i = 0; i < times; ++i)
            notes.append(QStringView(code));
    return notes;
}

TEST(MidiFile, EachSystemIsABarOfItsLengthThatStartsWithItsFirstNote) {
    // lines that end with a pause, a line too long for one system, a melody that starts
    // with a rest, a line of an odd number of quarters
    const struct {
        const char *what;
        NoteList notes;
        std::vector<QString> signatures;
        bool restFirst = false;
    } cases[] = {
        {"two lines", noteRuns({{u"2A3", 20}, {u"1P", 1}, {u"2C4", 10}}), {"22/2", "10/2"}},
        {"a long line", noteRuns({{u"2A3", 40}}), {"31/2", "9/2"}},
        {"a rest first", noteRuns({{u"1P", 1}, {u"2A3", 1}, {u"1A3", 1}}), {"2/2", "3/2"}, true},
        {"quarters", noteRuns({{u"4A3", 2}, {u"2C4", 1}, {u"1P", 1}, {u"4A3", 1}}), {"4/2", "1/4"}},
    };
    for (const auto &c : cases) {
        for (bool midi : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (midi ? " midi" : " speaker"));
            const Performance performance = melody(c.notes, midi);
            const MidiFileReading file = writeAndRead(performance);
            ASSERT_EQ(file.tracks.size(), 2u);
            std::vector<QString> signatures;
            std::vector<int> barTicks;
            for (const MidiEvent &e : file.tracks[0].ofType("time_signature")) {
                signatures.push_back(QStringLiteral("%1/%2").arg(e.numerator).arg(e.denominator));
                barTicks.push_back(e.tick);
            }
            EXPECT_EQ(signatures, c.signatures);
            const auto noteOns = file.tracks[1].ofType("note_on");
            ASSERT_FALSE(noteOns.empty());
            for (const int tick : barTicks) {
                const bool noteThere =
                    std::any_of(noteOns.begin(), noteOns.end(),
                                [tick](const MidiEvent &e) { return e.tick == tick; });
                // a melody that starts with a rest has a bar of its rest first
                EXPECT_TRUE(noteThere || (tick == 0 && c.restFirst)) << tick;
            }
            if (!c.restFirst) {
                expectRunTimes(noteOns,
                               fromFirstNote(performance, recordedNoteOnTimes(performance)));
                continue;
            }
            // the file starts at the rest, where its entry starts
            std::vector<int> fromRest = recordedNoteOnTimes(performance);
            for (int &t : fromRest)
                t -= entryStartTimes(performance).at(0);
            expectRunTimes(noteOns, fromRest);
        }
    }
}

TEST(MidiFile, AnEmptyListGivesAnEmptyMelodyTrack) {
    for (bool midi : {false, true}) {
        const MidiFileReading file = writeAndRead(melody({}, midi));
        ASSERT_EQ(file.tracks.size(), 2u);
        EXPECT_TRUE(file.tracks[1].ofType("note_on").empty());
        EXPECT_EQ(file.tracks[1].events.back().type, QStringLiteral("end_of_track"));
    }
}

TEST(MidiFile, AutoCompositionNotesEndBeforeTheyAreStruckAgainAndAtTheEnd) {
    // a melody of mode 0 with the same note twice, a bass of mode 1, drums struck together
    const QString text = QStringLiteral("0030:3C..3C\r\n\r\n1071:30..32\r\n\r\n"
                                        "9000:24..24\r\n9000:26....\r\n");
    VirtualSoundServices clock;
    const Performance performance = recordAutoComposition(text, 100, clock);
    const MidiFileReading file = writeAndRead(performance);
    ASSERT_EQ(file.tracks.size(), 4u);
    const int step = 151; // 150 ms and the poll that ends the wait
    const struct {
        std::size_t track;
        std::vector<int> on, off;
    } expected[] = {
        {1, {step, 3 * step}, {3 * step, 3 * step + 150}},
        {2, {step, 3 * step}, {3 * step, 3 * step + 150}},
        // the bass drum and the snare struck together both sound until the next drum note
        {3, {step, step, 3 * step}, {3 * step, 3 * step, 3 * step + 150}},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.track);
        const MidiTrack &track = file.tracks[e.track];
        EXPECT_EQ(msOf(track.ofType("note_on")), e.on);
        EXPECT_EQ(msOf(track.ofType("note_off")), e.off);
    }
    EXPECT_EQ(file.tracks[2].ofType("note_off").size(), 2u)
        << "the sequencer's note-off of note 0, which turns nothing off, is left out";
}

/// A file that takes `room` bytes and refuses the rest, as a full disk does.
class FullFile final : public QIODevice {
public:
    explicit FullFile(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    QByteArray bytes;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override {
        const qint64 n = std::min(size, m_room - pos());
        if (n <= 0)
            return -1;
        bytes = bytes.left(pos()) + QByteArray(data, n) + bytes.mid(pos() + n);
        return n;
    }

private:
    qint64 m_room;
};

TEST(MidiFile, IsWrittenAsItIsMadeAndAFailedWriteIsReported) {
    NoteList notes;
    for (int i = 0; i < 3000; ++i)
        notes.append(i % 7 ? u"2A3" : u"1P");
    const Performance performance = melody(notes, true);
    const QByteArray whole = standardMidiFile(performance);
    ASSERT_GT(whole.size(), 40000);
    FullFile roomy(whole.size());
    EXPECT_TRUE(writeStandardMidiFile(performance, roomy));
    EXPECT_EQ(roomy.bytes, whole) << "the track lengths are filled in where they belong";
    FullFile full(whole.size() - 1);
    EXPECT_FALSE(writeStandardMidiFile(performance, full));
}

TEST(MidiFile, SpeakerTonesMapToTheNearestNote) {
    const struct {
        int hz;
        int note;
    } cases[] = {{440, 69}, {262, 60}, {277, 61}, {65, 36}, {15804, -1}, {36, -1}, {12544, 127}};
    for (const auto &c : cases)
        EXPECT_EQ(speakerToneNote(c.hz), c.note) << c.hz;
}

} // namespace
} // namespace ruvo::testing
