// A text file's note lines made in parts on several threads: the same lines, or the same first
// invalid byte, as decoding the whole file and converting the whole text give, however the
// file is cut into parts and however its bytes come in.

#include "conversion/conversion.h"
#include "conversion/parallel_note_lines.h"
#include "conversion/text_input.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

namespace {

using ruvo::NoteLinePartSettings;
using ruvo::NoteLinesResult;
using ruvo::ParallelNoteLines;
using ruvo::VowelTable;

/// What a run gives: the lines, or the offset of the first invalid byte.
struct Outcome {
    QByteArray lines;
    std::optional<qsizetype> invalidByte;
    friend bool operator==(const Outcome &, const Outcome &) = default;
};

void PrintTo(const Outcome &outcome, std::ostream *os) {
    if (outcome.invalidByte)
        *os << "invalid at " << *outcome.invalidByte;
    else
        *os << '"' << outcome.lines.toStdString() << '"';
}

struct Conversion {
    VowelTable table;
    QString stripSet = ruvo::defaultStripSet();
    QString pauseCode = QStringLiteral("1P");
};

/// The whole file decoded, the whole text converted, every entry written in UTF-8 with an LF.
Outcome inOnePiece(const QByteArray &bytes, const Conversion &conversion = {}) {
    const ruvo::DecodedText decoded = ruvo::decodeTextFile(bytes);
    if (decoded.invalidByte)
        return {QByteArray(), decoded.invalidByte};
    const ruvo::NoteList notes = ruvo::convertToNotes(decoded.text, conversion.stripSet,
                                                      conversion.table, conversion.pauseCode);
    QByteArray lines;
    for (qsizetype i = 0; i < notes.size(); ++i)
        lines += notes.view(i).toUtf8() + '\n';
    return {lines, std::nullopt};
}

Outcome outcomeOf(const NoteLinesResult &result) {
    if (result.failure == NoteLinesResult::Failure::NotUtf8)
        return {QByteArray(), result.invalidByte};
    EXPECT_EQ(result.failure, NoteLinesResult::Failure::None);
    QByteArray lines;
    for (const QByteArray &block : result.lines)
        lines += block;
    return {lines, std::nullopt};
}

/// The bytes handed over `arrival` at a time, as a reader of the file does.
Outcome inParts(const QByteArray &bytes, NoteLinePartSettings settings, qsizetype arrival,
                qsizetype expectedBytes, const Conversion &conversion = {},
                bool inputEnded = true) {
    ParallelNoteLines lines(conversion.stripSet, conversion.table, conversion.pauseCode,
                            expectedBytes, settings);
    for (qsizetype at = 0; at < bytes.size();) {
        const ParallelNoteLines::Room room = lines.room();
        const qsizetype count = std::min({room.size, arrival, bytes.size() - at});
        std::memcpy(room.data, bytes.constData() + at, static_cast<size_t>(count));
        lines.arrived(count);
        at += count;
    }
    return outcomeOf(lines.finish(inputEnded));
}

struct Case {
    const char *name;
    QByteArray bytes;
};

const Case kCases[] = {
    {"empty", ""},
    {"one line without a break", "\xD0\x9A\xD0\xB0\xD0\xBA \xD0\xBD\xD1\x8B'\xD0\xBD\xD0\xB5"},
    // а, е' and я, with LF, CR LF, a lone CR and lines that are breaks alone
    {"every kind of line break", "\xD0\xB0\n\xD0\xB5'\r\n\xD1\x8F\r\xD0\xB0\r\r\n\n\r\xD0\xB5\n\r"},
    {"a CR LF after a vowel and a CR before a lone one", "\xD0\xB8\r\n\r\r\xD0\xBE'\r\r\n\xD1\x83"},
    {"a BOM dropped, the second one kept",
     "\xEF\xBB\xBF\xD0\xB0\n\xEF\xBB\xBF\xD0\xB5\n\xEF\xBB\xBF"},
    {"an apostrophe after a break follows no vowel", "\xD0\xB0\n'\xD0\xB5\n'\n\xD1\x8E"},
    // е with a combining diaeresis (ё), a line that begins with an acute accent, ны́не
    {"combining marks at the start of a line",
     "\xD0\xB5\xCC\x88\n\xCC\x81\xD0\xB0\n\xD0\xBD\xD1\x8B\xCC\x81\xD0\xBD\xD0\xB5\n"},
    {"characters beyond the BMP and controls",
     QByteArray("\xF0\x9F\x8E\xB5\xD0\xB0\n\x00\x0B\xD0\xBE\n\xE2\x80\x94\n", 16)},
    {"invalid after a break", "\xD0\xB0\n\xD0\xB5\n\xFF\xD0\xB0\n"},
    {"invalid right before a break", "\xD0\xB0\n\xD0\n\xD0\xB0\n"},
    {"a sequence that a break cuts", "\xD0\xB0\xE2\x82\n\xD0\xB0\n"},
    {"cut by the end of the file", "\xD0\xB0\n\xD0\xB5\n\xD0"},
    {"two invalid bytes: the first counts", "\xD0\xB0\n\xD0\xB5\xC0\xAF\n\xD0\xB0\n\xFF\n"},
    {"an overlong sequence far into the file",
     "\xD0\xB0\n\xD0\xB5\n\xD0\xB8\n\xD0\xBE\n\xD1\x83\n\xD1\x8B\n\xE0\x80\xAF\n"},
};

/// Cuts after every line, or after a few; the bytes coming one at a time, a few at a time or
/// at once; with threads and without.
const qsizetype kPartBytes[] = {1, 2, 3, 7, 64};
const qsizetype kArrivals[] = {1, 5, 1 << 20};
const int kThreads[] = {0, 1, 3};

TEST(ParallelNoteLines, SameAsTheWholeFileHoweverItIsCut) {
    for (const Case &c : kCases) {
        const Outcome expected = inOnePiece(c.bytes);
        for (const qsizetype partBytes : kPartBytes) {
            for (const qsizetype arrival : kArrivals) {
                for (const int threads : kThreads) {
                    SCOPED_TRACE(testing::Message()
                                 << c.name << ", parts of " << partBytes << ", " << arrival
                                 << " bytes at a time, " << threads << " threads");
                    EXPECT_EQ(inParts(c.bytes, {partBytes, threads}, arrival, c.bytes.size()),
                              expected);
                }
            }
        }
    }
}

/// Lines of the cases' kinds in a random order: many parts, which end anywhere in a line's
/// kind.
QByteArray mixedFile(int lines, quint32 seed) {
    const QByteArray kinds[] = {
        "\xD0\x9A\xD0\xB0\xD0\xBA \xD0\xBD\xD1\x8B'\xD0\xBD\xD0\xB5 \xD1\x81\xD0\xB1\xD0\xB8"
        "\xD1\x80\xD0\xB0'\xD0\xB5\xD1\x82\xD1\x81\xD1\x8F",
        "\xD0\x9E\xD0\xBB\xD0\xB5'\xD0\xB3,",
        "\xD0\xB5\xCC\x88\xD0\xB6",
        "\xCC\x81\xD0\xB0 \xD0\xB8",
        "\xF0\x9F\x8E\xB5 \xD1\x8E'",
        "'",
        "",
        "\xEF\xBB\xBF\xD1\x8F",
        "Latin text, 12!",
    };
    const QByteArray breaks[] = {"\n", "\r\n", "\r", "\r\r\n", "\n\n"};
    QRandomGenerator random(seed);
    QByteArray file;
    for (int i = 0; i < lines; ++i) {
        file += kinds[random.bounded(int(std::size(kinds)))];
        file += breaks[random.bounded(int(std::size(breaks)))];
    }
    return file;
}

TEST(ParallelNoteLines, SameAsTheWholeFileForALongMixedFile) {
    const QByteArray file = mixedFile(3000, 7);
    const Outcome expected = inOnePiece(file);
    ASSERT_FALSE(expected.invalidByte);
    for (const qsizetype partBytes : {qsizetype(1), qsizetype(100), qsizetype(4096)}) {
        for (const qsizetype arrival : {qsizetype(1000), qsizetype(1) << 20}) {
            SCOPED_TRACE(testing::Message()
                         << "parts of " << partBytes << ", " << arrival << " bytes at a time");
            EXPECT_EQ(inParts(file, {partBytes, 3}, arrival, file.size()), expected);
        }
    }
    // an invalid byte deep in the file, and another after it
    QByteArray broken = file;
    broken[file.size() / 2] = '\xFF';
    broken[file.size() * 3 / 4] = '\xFF';
    const Outcome invalid = inOnePiece(broken);
    ASSERT_TRUE(invalid.invalidByte);
    EXPECT_EQ(inParts(broken, {100, 3}, 1000, broken.size()), invalid);
}

TEST(ParallelNoteLines, SameWhenTheFileIsLargerThanExpected) {
    // The room grows while threads convert what came: its bytes move only while none reads.
    const QByteArray file = mixedFile(40000, 11);
    const Outcome expected = inOnePiece(file);
    for (const qsizetype expectedBytes : {qsizetype(0), file.size() / 3}) {
        SCOPED_TRACE(testing::Message() << expectedBytes << " bytes expected");
        EXPECT_EQ(inParts(file, {512, 3}, 4096, expectedBytes), expected);
    }
}

TEST(ParallelNoteLines, TablesThatCannotBeCutConvertTheWholeFile) {
    // A code with a vowel in it, which later steps replace, and a strip set that removes the
    // LF, which lets a vowel wait across the break: both give the whole file's lines.
    Conversion vowelInCode;
    vowelInCode.table.setUnstressedCode(0, QStringLiteral("\u0435"));
    Conversion strippedLf;
    strippedLf.stripSet += u'\n';
    for (const Conversion &conversion : {vowelInCode, strippedLf}) {
        EXPECT_FALSE(
            ruvo::NoteLineConverter(conversion.stripSet, conversion.table, conversion.pauseCode)
                .convertsInParts());
        for (const Case &c : kCases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(inParts(c.bytes, {1, 3}, 1, c.bytes.size(), conversion),
                      inOnePiece(c.bytes, conversion));
        }
    }
}

TEST(ParallelNoteLines, CodesBeyondAsciiAreWrittenInUtf8) {
    Conversion cyrillic;
    cyrillic.table.setStressedCode(1, QStringLiteral("\u0436\u2019"));
    cyrillic.table.setUnstressedCode(0, QStringLiteral("\U0001F3B5"));
    cyrillic.pauseCode = QStringLiteral("\u0436");
    EXPECT_TRUE(ruvo::NoteLineConverter(cyrillic.stripSet, cyrillic.table, cyrillic.pauseCode)
                    .convertsInParts());
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inParts(c.bytes, {2, 3}, 5, c.bytes.size(), cyrillic),
                  inOnePiece(c.bytes, cyrillic));
    }
}

TEST(ParallelNoteLines, AnInputCutOffLeavesItsLastSequenceUnjudged) {
    // a read error after "а\nе\n" and the first byte of a sequence: no fault of the file yet,
    // while a fault before it still counts
    const QByteArray cutOff = "\xD0\xB0\n\xD0\xB5\n\xD0";
    EXPECT_EQ(inParts(cutOff, {1, 1}, 1, cutOff.size(), {}, false),
              inOnePiece("\xD0\xB0\n\xD0\xB5\n"));
    EXPECT_EQ(inParts(cutOff, {1, 1}, 1, cutOff.size(), {}, true), (Outcome{{}, 6}));
    const QByteArray faultBefore = "\xD0\xB0\n\xFF\n\xD0";
    EXPECT_EQ(inParts(faultBefore, {1, 1}, 1, faultBefore.size(), {}, false), (Outcome{{}, 3}));
}

} // namespace
