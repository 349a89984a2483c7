#include "engraving/cff_glyph_names.h"

#include <optional>
#include <vector>

namespace ruvo {

namespace {

/// The first string id past the format's standard strings.
constexpr quint32 kFirstCustomString = 391;
/// The Top DICT operators of the charset's and the glyph outlines' offsets.
constexpr int kCharsetOperator = 15;
constexpr int kCharStringsOperator = 17;

/// Reads big-endian numbers from the table, remembering a read past its end.
class CffReader {
public:
    explicit CffReader(const QByteArray &bytes) : m_bytes(bytes) {}

    bool failed() const { return m_failed; }
    qsizetype position() const { return m_position; }
    void seek(qsizetype position) {
        m_failed = m_failed || position < 0 || position > m_bytes.size();
        m_position = position;
    }
    quint32 card(int size) {
        quint32 value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | byte();
        return value;
    }
    quint32 byte() {
        if (m_position >= m_bytes.size()) {
            m_failed = true;
            return 0;
        }
        return static_cast<quint8>(m_bytes[m_position++]);
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_position = 0;
    bool m_failed = false;
};

/// An INDEX: its items as ranges of the table.
struct CffIndex {
    std::vector<std::pair<qsizetype, qsizetype>> items; ///< start, length
};

CffIndex readIndex(CffReader &in) {
    CffIndex index;
    const quint32 count = in.card(2);
    if (count == 0)
        return index;
    const int offSize = static_cast<int>(in.card(1));
    if (offSize < 1 || offSize > 4) {
        in.seek(-1);
        return index;
    }
    std::vector<quint32> offsets(count + 1);
    for (quint32 &offset : offsets)
        offset = in.card(offSize);
    const qsizetype data = in.position() - 1; // offsets count from 1
    for (quint32 i = 0; i < count && !in.failed(); ++i) {
        if (offsets[i + 1] < offsets[i]) {
            in.seek(-1);
            break;
        }
        index.items.emplace_back(data + offsets[i], offsets[i + 1] - offsets[i]);
    }
    in.seek(data + offsets.back());
    return index;
}

/// The integer operands of the Top DICT's `wanted` operator; nullopt when it has none.
std::optional<qint64> dictOperand(const QByteArray &bytes, std::pair<qsizetype, qsizetype> dict,
                                  int wanted) {
    CffReader in(bytes);
    in.seek(dict.first);
    qint64 last = 0;
    while (!in.failed() && in.position() < dict.first + dict.second) {
        const int b0 = static_cast<int>(in.byte());
        if (b0 <= 21) {
            const int op = b0 == 12 ? 1200 + static_cast<int>(in.byte()) : b0;
            if (op == wanted)
                return last;
        } else if (b0 == 28) {
            last = static_cast<qint16>(in.card(2));
        } else if (b0 == 29) {
            last = static_cast<qint32>(in.card(4));
        } else if (b0 == 30) { // a real number, of no use here: skip its nibbles
            for (;;) {
                const quint32 nibbles = in.byte();
                if (in.failed() || (nibbles & 0x0f) == 0x0f || (nibbles >> 4) == 0x0f)
                    break;
            }
        } else if (b0 >= 32 && b0 <= 246) {
            last = b0 - 139;
        } else if (b0 >= 247 && b0 <= 250) {
            last = (b0 - 247) * 256 + static_cast<int>(in.byte()) + 108;
        } else if (b0 >= 251 && b0 <= 254) {
            last = -(b0 - 251) * 256 - static_cast<int>(in.byte()) - 108;
        }
    }
    return std::nullopt;
}

/// The string id of each glyph, glyph 0 (.notdef) first, from the charset at `offset`.
std::vector<quint32> charsetIds(const QByteArray &bytes, qint64 offset, quint32 glyphs) {
    std::vector<quint32> ids{0};
    if (offset <= 2) // the predefined charsets name no glyph of their own
        return ids;
    CffReader in(bytes);
    in.seek(offset);
    const quint32 format = in.byte();
    while (ids.size() < glyphs && !in.failed()) {
        if (format == 0) {
            ids.push_back(in.card(2));
            continue;
        }
        if (format != 1 && format != 2)
            break;
        const quint32 first = in.card(2);
        const quint32 left = in.card(format == 1 ? 1 : 2);
        for (quint32 i = 0; i <= left && ids.size() < glyphs; ++i)
            ids.push_back(first + i);
    }
    return ids;
}

} // namespace

QHash<QString, quint32> cffGlyphNames(const QByteArray &cff) {
    QHash<QString, quint32> names;
    CffReader in(cff);
    in.seek(2);
    in.seek(static_cast<qsizetype>(in.byte())); // past the header
    readIndex(in);                              // the font names
    const CffIndex topDicts = readIndex(in);
    const CffIndex strings = readIndex(in);
    if (in.failed() || topDicts.items.empty())
        return names;
    const auto charset = dictOperand(cff, topDicts.items[0], kCharsetOperator);
    const auto charStrings = dictOperand(cff, topDicts.items[0], kCharStringsOperator);
    if (!charset || !charStrings)
        return names;
    CffReader outlines(cff);
    outlines.seek(*charStrings);
    const auto glyphs = static_cast<quint32>(outlines.card(2));
    const std::vector<quint32> ids = charsetIds(cff, *charset, glyphs);
    for (quint32 glyph = 0; glyph < ids.size(); ++glyph) {
        if (ids[glyph] < kFirstCustomString)
            continue;
        const quint32 string = ids[glyph] - kFirstCustomString;
        if (string >= strings.items.size())
            continue;
        const auto [start, length] = strings.items[string];
        if (start + length <= cff.size())
            names.insert(QString::fromLatin1(cff.mid(start, length)), glyph);
    }
    return names;
}

} // namespace ruvo
