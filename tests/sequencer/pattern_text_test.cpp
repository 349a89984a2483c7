// The pattern text model: splitting, references, headers, cells and the tracks of a section.

#include "sequencer/pattern_text.h"
#include "sequencer_rig.h"

#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

struct SplitCase {
    const char *name;
    QString text;
    QString separator;
    QStringList pieces;
};

class SplitPieces : public ::testing::TestWithParam<SplitCase> {};

// A text with n separators gives n + 1 pieces, and only the empty text gives none. Matches are
// taken from the left without overlap: in A followed by three line breaks the first two end the
// piece A, and the third is left over as a piece of its own.
TEST_P(SplitPieces, EveryOccurrenceEndsAPiece) {
    const SplitCase &c = GetParam();
    EXPECT_EQ(splitPieces(c.text, c.separator), c.pieces);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(PatternText, SplitPieces, ::testing::Values(
    SplitCase{"EmptyTextGivesNoPieces", "", ",", {}},
    SplitCase{"NoSeparatorGivesOnePiece", "0 + 1", ",", {"0 + 1"}},
    SplitCase{"ThreeSections", "0,1,0", ",", {"0", "1", "0"}},
    SplitCase{"TrailingSeparatorLeavesAnEmptyPiece", "0,", ",", {"0", ""}},
    SplitCase{"LoneSeparator", ",", ",", {"", ""}},
    SplitCase{"EmptyLineSplitsPatterns", "A\r\nB\r\n\r\nC", "\r\n\r\n", {"A\r\nB", "C"}},
    SplitCase{"ThreeBreaksLeaveABreakAtTheNextStart", "A\r\n\r\n\r\nB", "\r\n\r\n",
              {"A", "\r\nB"}},
    SplitCase{"FourBreaksGiveAnEmptyPattern", "A\r\n\r\n\r\n\r\nB", "\r\n\r\n", {"A", "", "B"}},
    SplitCase{"NoOverlapFromTheLeft", "A\r\n\r\n\r\n", "\r\n\r\n", {"A", "\r\n"}},
    SplitCase{"LoneLineFeedsDoNotSplit", "A\n\nB", "\r\n\r\n", {"A\n\nB"}}
), [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST(PatternText, PatternReferencesAreDecimalDigitsWithSpacesAround) {
    // Only plain spaces around the digits are ignored; a tab, a sign or a digit from another
    // script makes the reference invalid. The largest index is 2147483647, the top of a 32-bit
    // int, and one more gives no value instead of wrapping to a negative index.
    const struct {
        QString text;
        std::optional<int> index;
    } cases[] = {
        {"0", 0},
        {" 2 ", 2},
        {"  12", 12},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"99999999999", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"0x1", std::nullopt},
        {"1.0", std::nullopt},
        {"1e2", std::nullopt},
        {"1 2", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\t1", std::nullopt},
        {"\u0661", std::nullopt}, // Arabic-Indic one
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(readPatternReference(c.text), c.index);
    }
}

TEST(PatternText, CellsAndHeaderDigitsReadAsHexadecimal) {
    // One digit is enough, and both cases of the letters are accepted. Text that does not read
    // gives no value, which keeps it apart from the valid value 0 of the cell 00.
    const struct {
        QString text;
        std::optional<int> value;
    } cases[] = {
        {"3C", 0x3C},
        {"2a", 42},
        {"2A", 42},
        {"FF", 255},
        {"7", 7},
        {"00", 0},
        {"G0", std::nullopt},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"..", std::nullopt},
        {"\uFF11\uFF12", std::nullopt}, // full-width digits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(readHex(c.text), c.value);
    }
}

TEST(PatternText, TrackHeaderFields) {
    // The first character is the channel, the next two the program and the fourth the mode, each
    // read on its own: Z0G1: has no readable channel or program but still has mode 1. A mode that
    // is missing or not a digit turns on both kinds of note-off, while 0 and 3 to 9 turn on
    // neither.
    const struct {
        QString line;
        std::optional<int> channel;
        std::optional<int> program;
        // Set by mode 1: the remembered note is ended just before a cell that counts as a new
        // note.
        bool beforeNewNote;
        // Set by mode 2: the remembered note is ended at each step, also where the cell holds only
        // dots.
        bool everyStep;
    } cases[] = {
        {"0030:", 0, 3, false, false},
        {"1071:", 1, 7, true, false},
        {"9000:", 9, 0, false, false},
        {"A002:", 10, 0, false, true},
        {"f7F9:", 15, 0x7F, false, false},
        {"00A3:", 0, 0xA, false, false},
        {"000-:", 0, 0, true, true},
        {"000", 0, 0, true, true},
        {"1", 1, std::nullopt, true, true},
        {"12", 1, 2, true, true},
        {"", std::nullopt, std::nullopt, true, true},
        {"Z0G1:", std::nullopt, std::nullopt, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const TrackHeader header = readTrackHeader(c.line);
        EXPECT_EQ(header.channel, c.channel);
        EXPECT_EQ(header.program, c.program);
        EXPECT_EQ(header.noteOff.beforeNewNote, c.beforeNewNote);
        EXPECT_EQ(header.noteOff.everyStep, c.everyStep);
    }
}

TEST(PatternText, CellsByCharacterPosition) {
    // Positions count from 1 and the header fills the first five, so step n, counted from 0,
    // starts at 6 + 2n. At the end of the line the cell is cut short: position 10 gives the single
    // 4, and everything beyond gives an empty cell.
    const QString line = QStringLiteral("0001:3C..4");
    EXPECT_EQ(stepCell(line, 6), u"3C");
    EXPECT_EQ(stepCell(line, 8), u"..");
    EXPECT_EQ(stepCell(line, 10), u"4");
    EXPECT_TRUE(stepCell(line, 12).isEmpty());
    EXPECT_TRUE(stepCell(line, 1000000).isEmpty());
    // Two dots are what says that nothing new starts. An empty cell and a single dot both count as
    // new notes, although neither reads as a number.
    EXPECT_FALSE(isNewNote(u".."));
    EXPECT_TRUE(isNewNote(u""));
    EXPECT_TRUE(isNewNote(u"."));
}

TEST(PatternText, SectionLengthCountsWholeCellsOfLineZero) {
    const struct {
        qsizetype length;
        int steps;
    } cases[] = {{13, 4}, {14, 4}, {15, 5}, {5, 1}, {0, 1}, {7, 1}, {6, 1}, {9, 2}};
    // The count is (length - 5) / 2 rounded down and never less than 1. Length 14 leaves 9
    // characters and gives 4 steps, 15 gives 5, and lengths that hold no whole cell still give
    // one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(sectionStepCount(c.length), c.steps);
    }
}

QStringList linesOf(const SectionTracks &tracks) {
    QStringList lines;
    for (int i = 0; i < tracks.count(); ++i)
        lines << tracks.line(i).toString();
    return lines;
}

struct SectionCase {
    const char *name;
    QString section;
    QString data;
    QStringList lines;
};

class SectionLines : public ::testing::TestWithParam<SectionCase> {};

TEST_P(SectionLines, AreTheReferencedPatternsJoinedAndSplit) {
    const SectionCase &c = GetParam();
    // The pattern list passed in is a temporary that is gone after this statement, so the tracks
    // must keep the text alive for the comparison below.
    const SectionTracks tracks(splitReferences(c.section), splitPatterns(c.data));
    // The lines come out as if each valid reference but the last one written were followed by a
    // line break. For 0 + 7 that leaves an empty line after A, while 7 + 0 adds nothing before it.
    // If the joined text is empty, there are no lines at all.
    EXPECT_EQ(linesOf(tracks), c.lines);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(PatternText, SectionLines, ::testing::Values(
    SectionCase{"ThreePatternsSoundTogether", "0 + 1 + 2", "A\r\nB\r\n\r\nC\r\n\r\nD\r\nE\r\n",
                {"A", "B", "C", "D", "E", ""}},
    SectionCase{"OrderFollowsTheReferences", " 1 + 0 ", "A\r\n\r\nB", {"B", "A"}},
    SectionCase{"InvalidLastReferenceLeavesAnEmptyLine", "0 + 7", "A\r\n\r\nB\r\n\r\nC",
                {"A", ""}},
    SectionCase{"InvalidFirstReferenceAddsNothing", "7 + 0", "A", {"A"}},
    SectionCase{"InvalidMiddleReferenceAddsNothing", "0 + x + 0", "A", {"A", "A"}},
    SectionCase{"NoEmptyLineIsOnePattern", "1", "A\r\nB", {}},
    SectionCase{"NoValidReferenceGivesNoLines", "-1 + 0x1", "A", {}},
    SectionCase{"EmptySectionGivesNoLines", "", "A", {}},
    SectionCase{"EmptyPatternAloneGivesNoLines", "1", "A\r\n\r\n", {}},
    SectionCase{"EmptyPatternBeforeAnotherIsAnEmptyLine", "1 + 0", "A\r\n\r\n", {"", "A"}},
    SectionCase{"PatternBeginningWithABreak", "1", "A\r\n\r\n\r\nB", {"", "B"}},
    SectionCase{"CarriageReturnAtAPatternEndStays", "0 + 1", "A\r\r\n\r\nB", {"A\r", "B"}},
    SectionCase{"SamePatternTwice", "0+0", "A\r\nB", {"A", "B", "A", "B"}}
), [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST(PatternText, SectionKeepsItsTextWhenTheDataIsReplaced) {
    QStringList patterns = splitPatterns(QStringLiteral("0000:3C\r\n1000:3E"));
    const SectionTracks tracks(splitReferences(QStringLiteral("0")), patterns);
    // Assigning new patterns releases the old strings here, as a load during a playback would, and
    // the tracks must go on reading the text they were built from.
    patterns = splitPatterns(QStringLiteral("other"));
    EXPECT_EQ(linesOf(tracks), QStringList({"0000:3C", "1000:3E"}));
}

TEST(PatternText, HugeSectionsAreBoundedInLines) {
    // Every reference names a pattern of many lines; the section keeps at most the cap.
    QString data;
    for (int i = 0; i < 3000; ++i)
        data += QStringLiteral("0000:3C\r\n");
    QString section = QStringLiteral("0");
    // 5001 references to a pattern of 3000 lines would make over 15 million lines if nothing
    // stopped them.
    for (int i = 0; i < 5000; ++i)
        section += QStringLiteral("+0");
    const SectionTracks tracks(splitReferences(section), splitPatterns(data));
    EXPECT_EQ(tracks.count(), SectionTracks::kMaxLines);
    EXPECT_EQ(tracks.line(0), u"0000:3C");
    // This index is one past the last kept line, and asking for it gives an empty line instead of
    // reading out of range.
    EXPECT_TRUE(tracks.line(SectionTracks::kMaxLines).isEmpty());
}

/// The patterns of a Latin-1 list as texts.
QStringList textsOf(const PatternList &patterns) {
    QStringList texts;
    for (qsizetype i = 0; i < patterns.size(); ++i)
        texts << patterns.at(i).toString();
    return texts;
}

TEST(PatternText, Latin1DataSplitsAsTheTextDoes) {
    // None of the characters lies above U+00FF, so each one becomes exactly one byte and the split
    // must fall in the same places. The last text checks that lone line feeds and bytes above 7F
    // do not split anything.
    const QString texts[] = {"",
                             "A",
                             "A\r\nB\r\n\r\nC",
                             "A\r\n\r\n\r\nB",
                             "A\r\n\r\n\r\n\r\nB",
                             "A\r\n\r\n\r\n",
                             "\r\n\r\n",
                             QString::fromLatin1("A\n\nB\xe9\xff")};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(textsOf(PatternList::fromLatin1(text.toLatin1())), splitPatterns(text));
    }
}

TEST_P(SectionLines, AreTheSameFromLatin1Data) {
    const SectionCase &c = GetParam();
    const SectionTracks tracks(splitReferences(c.section),
                               PatternList::fromLatin1(c.data.toLatin1()));
    EXPECT_EQ(linesOf(tracks), c.lines);
}

TEST(PatternText, Latin1CellsReadAsTheirCharacters) {
    // The literal is broken before the 4 because the digit would otherwise be read as part of the
    // hex escape.
    const PatternView line = QLatin1StringView("1071:3c..\xe9\xe9"
                                               "4");
    const TrackHeader header = readTrackHeader(line);
    EXPECT_EQ(header.channel, 1);
    EXPECT_EQ(header.program, 7);
    EXPECT_TRUE(header.noteOff.beforeNewNote);
    EXPECT_EQ(readHex(stepCell(line, 6)), 0x3C);
    EXPECT_FALSE(isNewNote(stepCell(line, 8)));
    EXPECT_TRUE(isNewNote(stepCell(line, 10)));
    // Two characters beyond ASCII fill one cell: it counts as a new note but has no number, and
    // the 4 that follows keeps its own position.
    EXPECT_EQ(readHex(stepCell(line, 10)), std::nullopt);
    EXPECT_TRUE(stepCell(line, 12) == u"4");
    EXPECT_TRUE(stepCell(line, 14).isEmpty());
}

TEST(PatternText, CellPositionsCountCharactersNotBytes) {
    // A Cyrillic cell is one new note that does not read; the next cell is note 60.
    SequencerRig rig(false);
    // In characters the line is 9 long and has two steps. The first cell does not read and leaves
    // the remembered note at 00, so mode 1 sends the same note-off twice before 3C sounds.
    rig.play("0", QStringLiteral("0001:яя3C"));
    EXPECT_EQ(rig.messages(),
              QStringList({"midi C0 00", "midi 80 00 00", "midi 80 00 00", "midi 90 3C 64"}));
}

} // namespace
} // namespace ruvo::testing
