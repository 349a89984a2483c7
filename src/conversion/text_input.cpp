#include "conversion/text_input.h"

#include "conversion/huge_pages.h"
#include "files/problem_text.h"

#include <algorithm>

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
/// become CR LF. The text between two breaks is copied as one block.
QString crLfBreaks(QStringView text, bool paragraphBreaks) {
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    const auto isBreak = [paragraphBreaks](char16_t c) {
        return c == u'\r' || c == u'\n' || (paragraphBreaks && c == QChar::ParagraphSeparator);
    };
    // every break becomes at most two code units
    QString out(text.size() + std::count_if(p, end, isBreak), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    while (p < end) {
        const char16_t *const next = std::find_if(p, end, isBreak);
        o = std::copy(p, next, o);
        if (next == end)
            break;
        *o++ = u'\r';
        *o++ = u'\n';
        p = next + 1;
        if (*next == u'\r' && p < end && *p == u'\n')
            ++p;
    }
    out.truncate(o - reinterpret_cast<const char16_t *>(out.constData()));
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
    return files::byteCountText(limitBytes);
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

namespace {

/// How many bytes the sequence that `lead` starts takes: 1 to 4, 0 when `lead` starts none.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0; // a continuation byte, an overlong lead (C0, C1) or one beyond U+10FFFF
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

/// Pieces are decoded in blocks of at least this many bytes while the text's room allows.
constexpr qsizetype kBlockBytes = qsizetype(1) << 16;

} // namespace

TextFileDecoder::TextFileDecoder(qsizetype expectedBytes) {
    // UTF-8 takes at least one byte for each code unit of UTF-16; only a line break of one
    // byte becomes two, which the room check of every block sees to.
    if (expectedBytes > 0) {
        m_text.resize(expectedBytes + 8);
        adviseHugePages(m_text.data(), m_text.size() * qsizetype(sizeof(char16_t)));
    }
}

void TextFileDecoder::restartAt(qsizetype firstOffset, qsizetype expectedBytes) {
    if (m_text.size() < expectedBytes + 8) {
        m_text.resize(expectedBytes + 8);
        adviseHugePages(m_text.data(), m_text.size() * qsizetype(sizeof(char16_t)));
    }
    m_used = 0;
    m_offset = firstOffset;
    m_afterCr = false;
    m_invalidByte.reset();
    m_carried = 0;
}

std::optional<qsizetype> TextFileDecoder::invalidByte(bool inputEnded) const {
    if (!m_invalidByte && inputEnded && m_carried > 0)
        return m_offset;
    return m_invalidByte;
}

void TextFileDecoder::reserveFor(qsizetype pieceBytes) {
    const qsizetype room = m_text.size() - m_used;
    const qsizetype wanted = 2 * std::min(pieceBytes, kBlockBytes) + 8;
    if (room >= wanted)
        return;
    m_text.resize(std::max(m_used + wanted, m_text.size() + m_text.size() / 2));
}

const unsigned char *TextFileDecoder::decode(const unsigned char *begin, const unsigned char *stop,
                                             const unsigned char *end) {
    const unsigned char *p = begin;
    char16_t *const first = reinterpret_cast<char16_t *>(m_text.data());
    char16_t *o = first + m_used;
    if (m_afterCr && p < end) {
        // the LF of a CR LF cut between two pieces
        m_afterCr = false;
        if (*p == '\n')
            ++p;
    }
    // The loop keeps to what verse is made of: ASCII, two-byte letters and line breaks;
    // anything else goes to decodeRare().
    while (p < stop) {
        const unsigned b = *p;
        if (b - 0x0Eu < 0x72u) { // ASCII from 0x0E on: no line break among them
            *o++ = static_cast<char16_t>(b);
            ++p;
            continue;
        }
        if (b - 0xC2u < 0x1Eu && end - p >= 2 && isContinuation(p[1])) {
            *o++ = static_cast<char16_t>(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        if (b == '\n' || b == '\r') {
            o[0] = u'\r';
            o[1] = u'\n';
            o += 2;
            ++p;
            if (b == '\r') {
                if (p == end)
                    m_afterCr = true;
                else if (*p == '\n')
                    ++p;
            }
            continue;
        }
        const Decoded rare = decodeRare(p, end, o, m_offset + (p - begin));
        if (rare.in == p)
            break; // invalid, or cut by the end of the piece
        p = rare.in;
        o = rare.out;
    }
    m_used = o - first;
    m_offset += p - begin;
    return p;
}

TextFileDecoder::Decoded TextFileDecoder::decodeRare(const unsigned char *p,
                                                     const unsigned char *end, char16_t *o,
                                                     qsizetype offset) {
    const unsigned char b = *p;
    if (b < 0x80) {
        *o = b; // a control character below CR
        return {p + 1, o + 1};
    }
    const int length = sequenceLength(b);
    const qsizetype available = std::min<qsizetype>(length, end - p);
    bool continued = length > 0;
    for (qsizetype k = 1; k < available; ++k)
        continued = continued && isContinuation(p[k]);
    if (!continued) {
        m_invalidByte = offset;
        return {p, o};
    }
    if (available < length)
        return {p, o}; // cut at the end of the piece: the caller keeps it for the next one
    if (length == 2) {
        *o++ = static_cast<char16_t>(((b & 0x1F) << 6) | (p[1] & 0x3F));
    } else if (length == 3) {
        const auto value =
            static_cast<char16_t>(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        if (value < 0x800 || QChar::isSurrogate(value)) {
            m_invalidByte = offset;
            return {p, o};
        }
        // the BOM at the very start of the file is dropped
        if (value != 0xFEFF || offset != 0)
            *o++ = value;
    } else {
        const char32_t value = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                               (char32_t(p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
        if (value < 0x10000 || value > 0x10FFFF) {
            m_invalidByte = offset;
            return {p, o};
        }
        *o++ = QChar::highSurrogate(value);
        *o++ = QChar::lowSurrogate(value);
    }
    return {p + length, o};
}

bool TextFileDecoder::feed(QByteArrayView piece) {
    const auto *p = reinterpret_cast<const unsigned char *>(piece.data());
    const auto *const end = p + piece.size();
    if (m_invalidByte)
        return false;
    if (m_carried > 0) {
        // complete the sequence the last piece cut, then decode it on its own
        const qsizetype take = std::min<qsizetype>(sequenceLength(m_carry[0]) - m_carried, end - p);
        std::copy(p, p + take, m_carry + m_carried);
        m_carried += take;
        p += take;
        reserveFor(m_carried);
        const unsigned char *carryEnd = m_carry + m_carried;
        if (decode(m_carry, carryEnd, carryEnd) == carryEnd)
            m_carried = 0;
        if (m_invalidByte)
            return false;
        if (m_carried > 0)
            return true; // still cut: this piece was shorter than the rest of the sequence
    }
    while (p < end) {
        reserveFor(end - p);
        const qsizetype room = m_text.size() - m_used;
        // each byte makes at most two code units; a sequence begun in the block may run on
        // three bytes past it and makes at most two
        const qsizetype blockBytes = std::min<qsizetype>(end - p, (room - 4) / 2);
        const unsigned char *stop = p + blockBytes;
        p = decode(p, stop, end);
        if (m_invalidByte)
            return false;
        if (p < stop) {
            // a sequence cut by the end of the piece
            m_carried = end - p;
            std::copy(p, end, m_carry);
            break;
        }
    }
    return true;
}

DecodedText TextFileDecoder::finish() {
    m_invalidByte = invalidByte(true); // the input may have ended inside a sequence
    if (m_invalidByte)
        return {QString(), m_invalidByte};
    m_text.truncate(m_used);
    // The room never written takes no memory; copying the text to a tighter one would cost a
    // second text's pages.
    return {std::move(m_text), std::nullopt};
}

DecodedText decodeTextFile(QByteArray bytes) {
    TextFileDecoder decoder(bytes.size());
    decoder.feed(bytes);
    bytes = QByteArray();
    return decoder.finish();
}

} // namespace ruvo
