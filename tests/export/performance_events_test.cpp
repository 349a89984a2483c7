// The packed events of a recording read back as they were appended, and what they cost; the
// lyrics made from the poem when they are asked for.

#include "conversion/conversion.h"
#include "export/entry_lyrics.h"
#include "export/performance.h"
#include "platform/virtual/virtual_sound_services.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace ruvo {

void PrintTo(const PerformanceEvent &e, std::ostream *os) {
    *os << "{kind " << e.kind << ", ms " << e.ms << ", message " << std::hex << e.message
        << std::dec << ", hz " << e.hz << ", duration " << e.durationMs << ", entry " << e.entry
        << ", quarters " << e.quarters << ", pause " << e.pause << "}";
}

namespace {

PerformanceEvent midi(std::uint32_t ms, std::uint32_t message) {
    PerformanceEvent e;
    e.ms = ms;
    e.message = message;
    return e;
}

PerformanceEvent tone(std::uint32_t ms, int hz, int durationMs) {
    PerformanceEvent e;
    e.kind = PerformanceEvent::Tone;
    e.ms = ms;
    e.hz = hz;
    e.durationMs = durationMs;
    return e;
}

PerformanceEvent entryStart(std::uint32_t ms, int entry, int quarters = 2, bool pause = false) {
    PerformanceEvent e;
    e.kind = PerformanceEvent::EntryStart;
    e.ms = ms;
    e.entry = entry;
    e.quarters = quarters;
    e.pause = pause;
    return e;
}

std::vector<PerformanceEvent> readBack(const PerformanceEvents &events) {
    std::vector<PerformanceEvent> read;
    for (const PerformanceEvent &e : events)
        read.push_back(e);
    return read;
}

/// `events` with the entry playing filled in, as the reading gives it.
std::vector<PerformanceEvent> withEntries(std::vector<PerformanceEvent> events) {
    int entry = -1;
    for (PerformanceEvent &e : events) {
        if (e.kind == PerformanceEvent::EntryStart)
            entry = e.entry;
        e.entry = entry;
    }
    return events;
}

TEST(PerformanceEvents, EveryKindOfEventReadsBackAsAppended) {
    const std::uint32_t wraps = std::numeric_limits<std::uint32_t>::max() - 5;
    const std::vector<PerformanceEvent> appended = {
        midi(0, 0x90 | 60 << 8 | 100 << 16), // before any entry: entry -1
        entryStart(1, 0),
        midi(1, 0xC0 | 5 << 8),           // two bytes
        midi(1, 0xC3 | 5 << 8 | 9 << 16), // a program change with a third byte
        midi(2, 0x80 | 200 << 8),         // a data byte above 127
        midi(3, 0x12345678),              // no status byte at all
        midi(4, 0xFF),                    // a system message
        entryStart(200000, 1, 4, true),   // a long time: three bytes; a whole pause
        tone(200000, 440, 500),
        tone(200500, -3, -7), // what a run may compute from odd text
        tone(200500, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()),
        entryStart(200600, 7, 0), // entries skipped; no length yet
        entryStart(200601, 3),    // and back
        entryStart(wraps, 4),     // the clock wraps round
        midi(wraps + 10, 0x99 | 42 << 8 | 1 << 16),
        entryStart(3, 5), // time going back reads back too
    };
    PerformanceEvents events;
    for (const PerformanceEvent &e : appended)
        events.append(e);
    EXPECT_EQ(events.size(), static_cast<std::int64_t>(appended.size()));
    EXPECT_EQ(readBack(events), withEntries(appended));
    EXPECT_EQ(events.midiChannels(), (1u << 0) | (1u << 3) | (1u << 8) | (1u << 15) | (1u << 9));
}

TEST(PerformanceEvents, AnEmptyRecordingReadsNothing) {
    const PerformanceEvents events;
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(readBack(events).empty());
}

TEST(PerformanceEvents, ManyBlocksReadBackInOrderAndTakeLittleRoom) {
    // steps of an auto-composition: four messages a step, the notes changing
    std::vector<PerformanceEvent> appended;
    std::uint32_t ms = 0;
    for (int step = 0; step < 300000; ++step) {
        ms += 151;
        const std::uint32_t note = 40 + static_cast<std::uint32_t>(step * 7 % 24);
        appended.push_back(midi(ms, 0x90 | note << 8 | 100 << 16));
        appended.push_back(midi(ms, 0x81 | (note / 2) << 8));
        appended.push_back(midi(ms, 0x91 | (note / 2 + 1) << 8 | 100 << 16));
        if (step % 3 == 0)
            appended.push_back(midi(ms, 0x99 | 36 << 8 | 100 << 16));
    }
    PerformanceEvents events;
    for (const PerformanceEvent &e : appended)
        events.append(e);
    EXPECT_EQ(readBack(events), withEntries(appended));
    // more than a million events, read twice: each reading starts at the first
    EXPECT_EQ(readBack(events).size(), appended.size());
    // 24 bytes each as a plain list; packed and compressed, beyond the open block, a fraction
    // of one
    EXPECT_LT(events.storedBytes(), CompressedBytes::kBlockBytes + events.size() / 4)
        << events.storedBytes();
}

TEST(PerformanceEvents, LongMelodyRecordingTakesAFewBytesAnEntry) {
    NoteList notes;
    const QStringView codes[] = {u"2E3", u"1C4", u"2A3", u"1P", u"2G#3", u"4B3"};
    for (int i = 0; i < 200000; ++i)
        notes.append(codes[i * 5 % 6]);
    for (bool midiMode : {false, true}) {
        SCOPED_TRACE(midiMode);
        MelodySettings settings;
        settings.midiMode = midiMode;
        VirtualSoundServices clock;
        const Performance performance = recordMelody(notes, {}, settings, clock);
        std::int64_t starts = 0;
        for (const PerformanceEvent &e : performance.events)
            starts += e.kind == PerformanceEvent::EntryStart;
        EXPECT_EQ(starts, notes.size());
        EXPECT_LT(performance.events.storedBytes(), CompressedBytes::kBlockBytes + notes.size())
            << performance.events.storedBytes();
    }
}

TEST(EntryLyrics, TheWrittenTextLosesOnlyTheStressMarks) {
    const struct {
        const char *marked, *written;
    } cases[] = {
        {"ны'не", "ныне"},
        {"ны\u0301не", "ныне"}, // the combining acute accent
        {"Оле'г", "Олег"},
        {"е\u0308'лка", "е\u0308лка"},  // ё as е and its diaeresis, then the apostrophe
        {"rock'n'roll", "rock'n'roll"}, // an apostrophe after no vowel of the table
        {"'в кавычках'", "'в кавычках'"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withoutStressMarks(QString::fromUtf8(c.marked)), QString::fromUtf8(c.written))
            << c.marked;
}

/// What the notes of `poem` sing, "|" between the syllables of a word and " " between words.
QString sungSyllables(const QString &poem) {
    const VowelTable table;
    EntrySources sources;
    const NoteList notes =
        convertToNotes(poem, defaultStripSet(), table, table.pauseCode(), &sources);
    const EntryLyrics lyrics = entryLyrics(poem, sources);
    QString sung;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const SungSyllable syllable = lyrics.sungAt(i);
        if (syllable.text.isEmpty())
            continue;
        const bool inWord =
            syllable.syllabic == Syllabic::Middle || syllable.syllabic == Syllabic::End;
        if (!sung.isEmpty())
            sung += inWord ? u'|' : u' ';
        sung += syllable.text;
    }
    return sung;
}

TEST(EntryLyrics, WordsSplitAsRussianHyphenationSplitsThemOneVowelASyllable) {
    const struct {
        const char *poem, *sung;
    } cases[] = {
        {"луч со'лнца золото'й", "луч солн|ца зо|ло|той"}, // not со|лнца
        {"как бу'дто", "как буд|то"},
        {"мяте'жный", "мя|теж|ный"},
        {"и ма'чта гнё'тся", "и мач|та гнёт|ся"},
        {"сбира'ется", "сби|ра|ет|ся"},
        {"и скрыпи'т", "и скры|пит"}, // where the patterns give no break: one consonant goes on
        {"струя'", "стру|я"},         // two vowels side by side
        {"по'дъезд", "подъ|езд"},     // ъ stays with the syllable before
        // words without a vowel join the next word with a tie-space
        {"В тума'не", "В‿ту|ма|не"},
        {"со мно'й и с к ни'м", "со мной и с‿к‿ним"},
        {"во'т в,\r\nтам", "вот там"}, // not across a comma's line end
    };
    for (const auto &c : cases)
        EXPECT_EQ(sungSyllables(QString::fromUtf8(c.poem)), QString::fromUtf8(c.sung)) << c.poem;
}

TEST(EntryLyrics, SyllablesOfThePoemAreMadeWhenAskedFor) {
    const QString text = QStringLiteral("Как ны'не сбира'ется\r\nве'щий Оле'г —");
    const VowelTable table;
    EntrySources sources;
    const NoteList notes =
        convertToNotes(text, defaultStripSet(), table, table.pauseCode(), &sources);
    const EntryLyrics lyrics = entryLyrics(text, sources);
    const QStringList expected = {"Как", "ны'", "не",  "сби", "ра'", "е",
                                  "тся", "",    "ве'", "щий", "О",   "ле'г"};
    ASSERT_EQ(notes.size(), expected.size()) << notes.toStringList().join(u' ').toStdString();
    for (qsizetype i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lyrics.at(i), expected.at(i));
        EXPECT_EQ(lyrics.utf8At(i), expected.at(i).toUtf8());
    }
    // what a note sings: the syllable as it is written, and its place in the word
    const struct {
        const char *text;
        Syllabic syllabic;
    } sung[] = {{"Как", Syllabic::Single}, {"ны", Syllabic::Begin},  {"не", Syllabic::End},
                {"сби", Syllabic::Begin},  {"ра", Syllabic::Middle}, {"ет", Syllabic::Middle},
                {"ся", Syllabic::End},     {"", Syllabic::Single},   {"ве", Syllabic::Begin},
                {"щий", Syllabic::End},    {"О", Syllabic::Begin},   {"лег", Syllabic::End}};
    for (qsizetype i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lyrics.sungAt(i).text, QString::fromUtf8(sung[i].text));
        EXPECT_EQ(lyrics.sungAt(i).syllabic, sung[i].syllabic);
        EXPECT_EQ(lyrics.endsLine(i), i == 7);
    }
    EXPECT_EQ(lyrics.firstLine(), QStringLiteral("Как ныне сбирается"));
    // beyond the entries, and a list given text by text
    EXPECT_TRUE(lyrics.at(-1).isEmpty());
    EXPECT_TRUE(lyrics.at(notes.size()).isEmpty());
    const EntryLyrics given(QStringList{"Ру", "во"});
    EXPECT_EQ(given.at(1), QStringLiteral("во"));
    EXPECT_EQ(given.utf8At(0), QStringLiteral("Ру").toUtf8());
    EXPECT_TRUE(given.at(2).isEmpty());
    EXPECT_TRUE(EntryLyrics().at(0).isEmpty());
}

} // namespace
} // namespace ruvo
