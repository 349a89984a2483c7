// The one-pass decoding of a text file: the same text, or the same first invalid byte, however
// the bytes are cut into pieces, and the same as the separate steps (UTF-8 check, Qt's decoder,
// line breaks) give.

#include "conversion/text_input.h"

#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace {

using ruvo::DecodedText;
using ruvo::TextFileDecoder;

struct Case {
    const char *name;
    QByteArray bytes;
    std::optional<qsizetype> invalidByte;
};

const Case kCases[] = {
    {"empty", "", std::nullopt},
    {"verse with every kind of line break",
     "\xD0\x9A\xD0\xB0\xD0\xBA \xD0\xBD\xD1\x8B'\xD0\xBD\xD0\xB5\n\xD0\xB0\r\n\xD0\xB0\r\r\n\n\r",
     std::nullopt},
    {"one BOM dropped, the second kept", "\xEF\xBB\xBF\xEF\xBB\xBF\xD0\xB0", std::nullopt},
    {"BOM after the start kept", "a\xEF\xBB\xBF", std::nullopt},
    {"three- and four-byte sequences", "\xE2\x80\x94 \xF0\x9F\x8E\xB5 \xF4\x8F\xBF\xBF",
     std::nullopt},
    {"control characters below CR", QByteArray("\x00\x01\x0B\x0C", 4), std::nullopt},
    {"stray continuation byte", "\xD0\xB0\xD0\xB0\xFF\xD0\xB0", 4},
    {"overlong two bytes", "ab\xC0\xAF", 2},
    {"overlong three bytes", "ab\xE0\x80\xAF", 2},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0},
    {"surrogate", "\xD0\xB0\xED\xA0\x80", 2},
    {"beyond U+10FFFF", "a\xF4\x90\x80\x80", 1},
    {"lead without its continuation",
     "a\xD0"
     "b",
     1},
    {"cut by the end of the file", "\xD0\xB0\xE2\x80", 2},
    {"after a line break", "\r\n\n\xF8", 3},
};

/// The separate steps the one pass stands for.
DecodedText bySteps(const QByteArray &bytes) {
    if (const auto bad = ruvo::firstInvalidUtf8(bytes))
        return {QString(), bad};
    QByteArray text = bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    // Qt's decoder keeps a BOM only when told to: the second one is text
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = decoder(text);
    return {ruvo::toCrLf(decoded), std::nullopt};
}

/// `bytes` fed in pieces of `pieceBytes`, the first one `firstBytes` long.
DecodedText inPieces(const QByteArray &bytes, qsizetype firstBytes, qsizetype pieceBytes) {
    TextFileDecoder decoder(firstBytes % 2 == 0 ? bytes.size() : 0); // with and without a size
    qsizetype at = 0;
    qsizetype size = firstBytes;
    while (at < bytes.size()) {
        const qsizetype take = std::min(size, bytes.size() - at);
        if (!decoder.feed(QByteArrayView(bytes).sliced(at, take)))
            break;
        at += take;
        size = pieceBytes;
    }
    return decoder.finish();
}

TEST(TextFileDecoding, EqualsTheSeparateStepsHoweverThePiecesAreCut) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const DecodedText expected = bySteps(c.bytes);
        ASSERT_EQ(expected.invalidByte, c.invalidByte);
        const DecodedText whole = ruvo::decodeTextFile(c.bytes);
        EXPECT_EQ(whole.invalidByte, c.invalidByte);
        EXPECT_EQ(whole.text, expected.text);
        for (qsizetype first = 0; first <= c.bytes.size(); ++first) {
            for (const qsizetype pieces : {1, 2, 3}) {
                const DecodedText cut = inPieces(c.bytes, first, pieces);
                EXPECT_EQ(cut.invalidByte, c.invalidByte) << first << " then " << pieces;
                EXPECT_EQ(cut.text, expected.text) << first << " then " << pieces;
            }
        }
    }
}

TEST(TextFileDecoding, TextLargerThanItsExpectedSizeGrows) {
    // every byte a line break: twice as many code units as bytes, over many blocks
    const QByteArray bytes(300000, '\n');
    const DecodedText decoded = inPieces(bytes, 2, 70000);
    ASSERT_FALSE(decoded.invalidByte);
    EXPECT_EQ(decoded.text.size(), 2 * bytes.size());
    EXPECT_EQ(decoded.text, bySteps(bytes).text);
}

TEST(TextFileDecoding, InvalidByteFarIntoALargeFileKeepsItsOffset) {
    QByteArray bytes = QString(200000, QChar(0x0430)).toUtf8(); // 400,000 bytes of "а"
    bytes.insert(333333, '\xFF');                               // inside a letter
    EXPECT_EQ(inPieces(bytes, 4096, 65536).invalidByte, 333332);
    EXPECT_EQ(ruvo::decodeTextFile(bytes).invalidByte, 333332);
}

TEST(LineBreaks, EveryKindBecomesCrLfAndTextBoxParagraphsToo) {
    const QString text = QStringLiteral("a\nb\r\nc\rd\u2029e\r\r\n");
    EXPECT_EQ(ruvo::toCrLf(text), QStringLiteral("a\r\nb\r\nc\r\nd\u2029e\r\n\r\n"));
    EXPECT_EQ(ruvo::withCrLfBreaks(text), QStringLiteral("a\r\nb\r\nc\r\nd\r\ne\r\n\r\n"));
    EXPECT_EQ(ruvo::toCrLf(QString()), QString());
}

} // namespace
