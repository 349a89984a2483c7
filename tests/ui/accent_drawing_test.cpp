// The combining acute accent (U+0301) of a stressed vowel, as the poem box draws it: its ink
// lies over its vowel, and an empty line has none. A font without the mark makes Qt take it
// from a fallback font, whose metrics put it over other letters.

#include "ui_fixture.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace ruvo::testing {
namespace {

const QChar kAcute(0x0301);

/// The box's viewport as it draws `text`.
QImage drawn(QPlainTextEdit *box, const QString &text) {
    box->setPlainText(text);
    box->viewport()->repaint();
    return box->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

/// The columns, from `from` to `to` (exclusive), of the pixels that differ between two images
/// within the rows [top, bottom).
struct Columns {
    int first = -1;
    int last = -1;
};
Columns differingColumns(const QImage &a, const QImage &b, int top, int bottom) {
    Columns found;
    for (int y = std::max(0, top); y < std::min({a.height(), b.height(), bottom}); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (found.first < 0 || x < found.first)
                    found.first = x;
                found.last = std::max(found.last, x);
            }
    return found;
}

TEST_F(MainWindowTest, AccentsAreDrawnOverTheirVowels) {
    auto *box = child<QPlainTextEdit>("Text1");
    ASSERT_NE(box, nullptr);
    // each line holds one stressed vowel, so that its accent is the only ink the mark adds
    const QStringList lines{QStringLiteral("Как ны") + kAcute + QStringLiteral("не"), QString(),
                            QStringLiteral("бе") + kAcute + QStringLiteral("лый"), QString(),
                            QStringLiteral("ве") + kAcute + QStringLiteral("щий Олег")};
    QStringList plain;
    for (const QString &line : lines)
        plain << QString(line).remove(kAcute);
    const QImage without = drawn(box, plain.join(u'\n'));
    const QImage with = drawn(box, lines.join(u'\n'));

    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const QTextBlock block = box->document()->findBlockByNumber(i);
        QTextCursor cursor(block);
        const QRect line = box->cursorRect(cursor);
        const Columns ink = differingColumns(with, without, line.top(), line.bottom() + 1);
        const int accent = static_cast<int>(lines[i].indexOf(kAcute));
        if (accent < 0) {
            EXPECT_EQ(ink.first, -1) << "an accent floats on an empty line";
            continue;
        }
        // the vowel spans from the caret before it to the caret after it, in the box's
        // drawing with the accents
        cursor.setPosition(block.position() + accent - 1);
        const int vowelLeft = box->cursorRect(cursor).left();
        cursor.setPosition(block.position() + accent + 1);
        const int vowelRight = box->cursorRect(cursor).left();
        ASSERT_GE(ink.first, 0) << "no accent drawn";
        const int centre = (ink.first + ink.last) / 2;
        EXPECT_GE(centre, vowelLeft) << "accent ink " << ink.first << "-" << ink.last << ", vowel "
                                     << vowelLeft << "-" << vowelRight;
        EXPECT_LE(centre, vowelRight) << "accent ink " << ink.first << "-" << ink.last << ", vowel "
                                      << vowelLeft << "-" << vowelRight;
        // and it adds no ink beside the vowel's neighbours
        EXPECT_GE(ink.first, vowelLeft - (vowelRight - vowelLeft));
        EXPECT_LE(ink.last, vowelRight + (vowelRight - vowelLeft));
    }
}

} // namespace
} // namespace ruvo::testing
