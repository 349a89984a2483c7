#include "conversion/text_input.h"

#include <QStringDecoder>

namespace ruvo {

std::optional<qsizetype> firstInvalidUtf8(const QByteArray &bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        if ((b & 0xE0) == 0xC0) {
            length = 2, value = b & 0x1F, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, value = b & 0x0F, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, value = b & 0x07, minimum = 0x10000;
        } else {
            return i;
        }
        if (i + length > n)
            return i;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
            value = (value << 6) | (p[i + k] & 0x3F);
        }
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return i;
        i += length;
    }
    return std::nullopt;
}

namespace {

/// The one rule of line breaks: CR LF, a lone CR, LF and, when `paragraphBreaks`, U+2029 each
/// become CR LF.
QString crLfBreaks(QStringView text, bool paragraphBreaks) {
    QString out;
    out.reserve(text.size() + text.size() / 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out.append(u"\r\n");
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n' || (paragraphBreaks && c == QChar::ParagraphSeparator)) {
            out.append(u"\r\n");
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

QString toCrLf(QStringView text) {
    return crLfBreaks(text, false);
}

QString withCrLfBreaks(QStringView text) {
    return crLfBreaks(text, true);
}

QString textInputLimitText(qsizetype limitBytes) {
    constexpr qsizetype kMiB = qsizetype(1) << 20;
    if (limitBytes % (kMiB << 10) == 0)
        return QStringLiteral("%1 GiB").arg(limitBytes / (kMiB << 10));
    if (limitBytes % kMiB == 0)
        return QStringLiteral("%1 MiB").arg(limitBytes / kMiB);
    return QStringLiteral("%1 bytes").arg(limitBytes);
}

qsizetype utf8Length(QStringView text) {
    qsizetype length = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            length += 1;
        } else if (unit < 0x800) {
            length += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            length += 4;
            ++i;
        } else {
            length += 3;
        }
    }
    return length;
}

DecodedText decodeTextFile(QByteArray bytes) {
    if (const auto bad = firstInvalidUtf8(bytes))
        return {QString(), bad};
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // One leading BOM is dropped above; a second one is text like any other character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(bytes);
    bytes = QByteArray();
    return {toCrLf(text), std::nullopt};
}

} // namespace ruvo
