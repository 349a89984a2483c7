/*
 * Checks the pattern text that accompanies a melody, from the single cells up to the assembled
 * tracks. Step functions append bass cells and drum steps to a PlaybackState and melody cells to a
 * CompressedBytes, and assembleTracks() joins them under their headers, with the drum lines cut to
 * the melody's length. A step that uses noteCell needs it set beforehand. The long run is compared
 * with a plain string built separately by literalAccompaniment(), and CompressedBytes is also
 * tested alone.
 */
#include "playback/accompaniment.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace ruvo;

TEST(Accompaniment, BassNoteIsHalfTheNoteRoundedToEven) {
    // Halves go to the even neighbour: 61 / 2 = 30.5 becomes 30 (1E), 63 / 2 = 31.5 becomes 32
    // (20), and 73 / 2 = 36.5 becomes 36 (24).
    for (auto [m, bass] : {std::pair{60, "1E.."}, {61, "1E.."}, {63, "20.."}, {73, "24.."}}) {
        PlaybackState state;
        bassCellStep(m, state);
        EXPECT_EQ(state.bassTrack.toByteArray(), QByteArray(bass)) << m;
    }
}

TEST(Accompaniment, EmptyRunGivesHeadersOnly) {
    PlaybackState state;
    EXPECT_EQ(assembleTracks({}, state).toString(),
              QStringLiteral("0030:\r\n\r\n1071:\r\n\r\n9000:\r\n9000:\r\n9000:\r\n"));
}

TEST(Accompaniment, DrumLinesAreCutButNeverPadded) {
    PlaybackState state;
    CompressedBytes melody;
    state.noteCell = QStringLiteral("40");
    bassCellStep(64, state);
    melodyCellsStep(melody, state);
    drumStep(state);
    for (int i = 0; i < 4; ++i)
        pauseCellsStep(melody, state);
    // One note cell of 4 characters and four pauses of 6 make 28. The single drum step gives lines
    // of 24, 26 and 24 characters, all shorter, so they must come out whole and without filling.
    EXPECT_EQ(melody.size(), 28);
    const QStringList lines =
        assembleTracks(melody, state).toString().split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[4], QStringLiteral("9000:24......24......24......"));
    EXPECT_EQ(lines[5], QStringLiteral("9000:........26..............26"));
    EXPECT_EQ(lines[6], QStringLiteral("9000:....2a......2a......2a.."));
}

TEST(CompressedBytes, BlocksReadBackAsAppendedAndEveryAppendStaysInOneBlock) {
    CompressedBytes bytes;
    QByteArray expected;
    // The largest product i * 7919 is about 1.58 billion and fits a 32-bit int; beyond some 271000
    // rounds it would overflow.
    for (int i = 0; i < 200000; ++i) {
        // cells of varying length, some of them not ASCII
        const QByteArray cell = QByteArray::number(i * 7919 % 4096, 16).toUpper() +
                                (i % 97 == 0 ? QStringLiteral("я").toUtf8() : QByteArray("..."));
        bytes.append(cell);
        expected += cell;
    }
    EXPECT_EQ(bytes.size(), expected.size());
    EXPECT_EQ(bytes.toByteArray(), expected);
    ASSERT_GT(bytes.blockCount(), 3);
    // The last block is left out because it may still be partly filled.
    for (qsizetype i = 0; i + 1 < bytes.blockCount(); ++i) {
        const QByteArray block = bytes.block(i);
        EXPECT_GE(block.size(), CompressedBytes::kBlockBytes);
        // a block ends where a cell ends: the next one begins with a hex digit
        EXPECT_TRUE(QByteArray("0123456789ABCDEF").contains(bytes.block(i + 1).front()));
    }
    EXPECT_LT(bytes.storedBytes(), expected.size() / 2);
    bytes.clear();
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(bytes.toByteArray().isEmpty());
}

/// The pattern text of a run by the rules as they read, built as one text.
QString literalAccompaniment(const QString &melody, const QString &bass, int drumSteps) {
    // The middle string has 26 characters and the others 24, so when repeated its beats move two
    // characters further from theirs with every drum step.
    const QString drumStrings[] = {QStringLiteral("24......24......24......"),
                                   QStringLiteral("........26..............26"),
                                   QStringLiteral("....2a......2a......2a..")};
    QString text = QStringLiteral("0030:") + melody + QStringLiteral("\r\n\r\n1071:") + bass +
                   QStringLiteral("\r\n\r\n");
    // left() returns a shorter text unchanged, which gives the rule that drum lines are cut but
    // not padded.
    for (const QString &drums : drumStrings)
        text += QStringLiteral("9000:") + drums.repeated(drumSteps).left(melody.size()) +
                QStringLiteral("\r\n");
    return text;
}

TEST(Accompaniment, LongRunGivesTheTextOfTheRulesInEveryForm) {
    // notes, whole notes and pauses in a run long enough for many compressed blocks
    PlaybackState state;
    CompressedBytes melody;
    QString literalMelody;
    QString literalBass;
    int drumSteps = 0;
    for (int i = 0; i < 60000; ++i) {
        if (i % 5 == 4) {
            pauseCellsStep(melody, state);
            literalMelody += QStringLiteral("......");
            literalBass += QStringLiteral("......");
            continue;
        }
        // Notes run from 40 to 89, hex 28 to 59, so a cell has two digits here, and so does the
        // bass from 14 to 2C.
        const int m = 40 + i % 50;
        int bass = m / 2; // halves to the even neighbour
        // For 43 the integer half is 21, which is odd, so the bass is 22; for 41 it is 20 and
        // stays.
        if (m % 2 && bass % 2)
            ++bass;
        state.noteCell = QString::number(m, 16).toUpper();
        bassCellStep(m, state);
        literalBass += QString::number(bass, 16).toUpper() + QStringLiteral("..");
        if (i % 3 == 0) {
            wholeNoteStep(state);
            literalBass += QStringLiteral("..");
        }
        // Must follow wholeNoteStep(), which lengthens the current cell. The expected text reads
        // the same noteCell afterwards, so both sides hold the longer cell.
        melodyCellsStep(melody, state);
        literalMelody += state.noteCell + QStringLiteral("..");
        drumStep(state);
        ++drumSteps;
    }
    const AccompanimentText text = assembleTracks(melody, state);
    const QString expected = literalAccompaniment(literalMelody, literalBass, drumSteps);
    EXPECT_TRUE(text.isAscii());
    EXPECT_EQ(text.toString(), expected);
    EXPECT_EQ(text.toUtf8(), expected.toUtf8());
    EXPECT_EQ(text.utf8Size(), expected.toUtf8().size());
    QByteArray pieces;
    int count = 0;
    text.forEachPiece([&](QByteArrayView piece) {
        pieces += piece;
        ++count;
    });
    EXPECT_EQ(pieces, expected.toUtf8());
    EXPECT_GT(count, 10) << "written in pieces, not made whole";
}

TEST(Accompaniment, DrumLinesAreCutToTheMelodyInCharacters) {
    // a cell that is not ASCII counts as one character, as in the text box
    PlaybackState state;
    CompressedBytes melody;
    for (int i = 0; i < 3; ++i) {
        // A cell with its two dots is 4 characters but 6 bytes in UTF-8. Three of them must cut
        // the drum lines at 12 characters, not at 18.
        state.noteCell = QStringLiteral("яё");
        melodyCellsStep(melody, state);
        drumStep(state);
    }
    const AccompanimentText text = assembleTracks(melody, state);
    EXPECT_FALSE(text.isAscii());
    EXPECT_EQ(text.toString(), literalAccompaniment(QStringLiteral("яё..яё..яё.."), {}, 3));
    EXPECT_EQ(text.toUtf8(), text.toString().toUtf8());
}

TEST(Accompaniment, NoTextBeforeTheRunEnds) {
    const AccompanimentText none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.toString().isEmpty());
    EXPECT_EQ(none.utf8Size(), 0);
}
