#include "conversion/conversion.h"

#include <array>
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace ruvo {

namespace {

constexpr QChar kApostrophe = u'\'';
constexpr QChar kCR = u'\r';
constexpr QChar kLF = u'\n';
const QString kCRLF = QStringLiteral("\r\n");

/// Single-character lower-case mapping, with the common ranges done inline.
char32_t lowerCodePoint(char32_t c) {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c >= 0x430 && c <= 0x45F)
        return c;
    return QChar::toLower(c);
}

/// The strip set as a lookup: a bit per BMP code point, a list for the others.
class StripFilter {
public:
    explicit StripFilter(QStringView stripSet) : m_bmp(std::make_unique<std::bitset<0x10000>>()) {
        for (char32_t c : stripSet.toUcs4()) {
            if (c < 0x10000)
                m_bmp->set(c);
            else
                m_others.push_back(c);
        }
    }
    bool hasSupplementary() const { return !m_others.empty(); }
    bool contains(char32_t c) const {
        if (c < 0x10000)
            return (*m_bmp)[c];
        for (char32_t o : m_others)
            if (o == c)
                return true;
        return false;
    }

private:
    std::unique_ptr<std::bitset<0x10000>> m_bmp;
    std::vector<char32_t> m_others;
};

/// Calls `sink` with each code point of `text` lower-cased, surrogate pairs decoded; a lone
/// surrogate is passed through as it is.
template <typename Emit> void forEachLowerCodePoint(QStringView text, Emit &&sink) {
    const qsizetype n = text.size();
    const QChar *data = text.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = data[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && data[i + 1].isLowSurrogate()) {
            sink(lowerCodePoint(QChar::surrogateToUcs4(u, data[i + 1].unicode())));
            ++i;
        } else {
            sink(lowerCodePoint(u));
        }
    }
}

void appendCodePoint(QString &out, char32_t c) {
    if (c < 0x10000) {
        out.append(QChar(static_cast<char16_t>(c)));
    } else {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    }
}

bool holdsVowelApostropheOrBreak(QStringView code) {
    for (QChar c : code)
        if (c == kApostrophe || c == kCR || c == kLF || VowelTable::rowOfVowel(c) >= 0)
            return true;
    return false;
}

/// Codes that no later step can match inside, so that one streaming pass gives the result.
bool codesAreInert(const VowelTable &table, QStringView pauseCode) {
    if (holdsVowelApostropheOrBreak(pauseCode))
        return false;
    for (const auto &row : table.rows())
        if (holdsVowelApostropheOrBreak(row.stressedCode) ||
            holdsVowelApostropheOrBreak(row.unstressedCode))
            return false;
    return true;
}

/// What a code unit of the poem is after lower-casing and stripping.
enum CharClass : std::uint8_t {
    // 0 to 9: the vowel of that row
    kStripped = 10,
    kApostropheClass,
    kCRClass,
    kLFClass,
    kKept,      ///< kept as it is, lower-cased
    kSurrogate, ///< part of a pair, or lone: classified on its own
};

/// The class of every BMP code unit, computed a block of 256 at a time when first met.
class CharClasses {
public:
    explicit CharClasses(const StripFilter &strip) : m_strip(strip) {}

    std::uint8_t of(char16_t u) {
        auto &block = m_blocks[u >> 8];
        if (!block)
            block = fill(u & 0xFF00);
        return (*block)[u & 0xFF];
    }

    std::uint8_t ofCodePoint(char32_t lower) const {
        if (m_strip.contains(lower))
            return kStripped;
        if (lower >= 0x10000)
            return kKept;
        if (lower == kApostrophe.unicode())
            return kApostropheClass;
        if (lower == kCR.unicode())
            return kCRClass;
        if (lower == kLF.unicode())
            return kLFClass;
        const int row = VowelTable::rowOfVowel(QChar(static_cast<char16_t>(lower)));
        return row >= 0 ? static_cast<std::uint8_t>(row) : kKept;
    }

private:
    using Block = std::array<std::uint8_t, 256>;
    std::unique_ptr<Block> fill(char16_t first) const {
        auto block = std::make_unique<Block>();
        for (int i = 0; i < 256; ++i) {
            const char16_t u = static_cast<char16_t>(first + i);
            (*block)[i] = QChar::isSurrogate(u) ? kSurrogate : ofCodePoint(lowerCodePoint(u));
        }
        return block;
    }

    const StripFilter &m_strip;
    std::array<std::unique_ptr<Block>, 256> m_blocks;
};

/// A growing text written through a raw pointer: the entries of the list back to back.
class EntryText {
public:
    explicit EntryText(qsizetype capacity) { m_text.resize(std::max<qsizetype>(capacity, 64)); }

    void append(const char16_t *from, qsizetype count) {
        if (m_used + count > m_text.size())
            m_text.resize(std::max(m_text.size() * 2, m_used + count));
        char16_t *to = reinterpret_cast<char16_t *>(m_text.data()) + m_used;
        for (qsizetype i = 0; i < count; ++i)
            to[i] = from[i];
        m_used += count;
    }
    qsizetype size() const { return m_used; }
    QString take() {
        m_text.truncate(m_used);
        return std::move(m_text);
    }

private:
    QString m_text;
    qsizetype m_used = 0;
};

/// One pass: lower-case, strip, and turn breaks and vowels into entries as they come. A vowel
/// waits for the next surviving character (an apostrophe makes it stressed); so does a CR
/// (an LF makes it a line break). Characters that are neither gather in front of the next
/// code.
class StreamingConverter {
public:
    StreamingConverter(const VowelTable &table, QStringView pauseCode, qsizetype textSize)
        : m_pauseCode(pauseCode.toString()), m_text(textSize + textSize / 4) {
        for (int i = 0; i < VowelTable::kRowCount; ++i) {
            m_stressed[i] = table.row(i).stressedCode;
            m_unstressed[i] = table.row(i).unstressedCode;
        }
        // about one entry for every three characters of verse
        m_ends.reserve(static_cast<size_t>(textSize / 3 + 16));
    }

    void run(QStringView text, CharClasses &classes) {
        const char16_t *data = reinterpret_cast<const char16_t *>(text.data());
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = data[i];
            const std::uint8_t cls = classes.of(u);
            if (cls == kStripped)
                continue;
            if (cls == kSurrogate) {
                char32_t c = u;
                if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(data[i + 1]))
                    c = QChar::surrogateToUcs4(u, data[++i]);
                const char32_t lower = lowerCodePoint(c);
                const std::uint8_t lowerClass = classes.ofCodePoint(lower);
                if (lowerClass != kStripped)
                    feed(lowerClass, lower, c >= 0x10000 ? i - 1 : i);
                continue;
            }
            feed(cls, u, i);
        }
    }

    NoteList finish() {
        if (m_pendingVowel >= 0)
            endLine(m_unstressed[m_pendingVowel], EntrySource::Vowel, m_pendingAt);
        if (m_pendingCR)
            appendStray(kCR.unicode(), m_pendingAt);
        if (!m_line.isEmpty())
            endLine(QString(), EntrySource::Stray, m_lineFirstAt);
        return NoteList(m_text.take(), std::move(m_ends));
    }

    /// Records where every entry came from into `sources` from now on.
    void recordSources(EntrySources *sources) { m_sources = sources; }

private:
    /// One surviving character, lower-cased, that stands at `at` in the poem.
    void feed(std::uint8_t cls, char32_t c, qsizetype at) {
        if (m_pendingVowel >= 0) {
            const int row = m_pendingVowel;
            m_pendingVowel = -1;
            if (cls == kApostropheClass) {
                endLine(m_stressed[row], EntrySource::Vowel, m_pendingAt);
                return;
            }
            endLine(m_unstressed[row], EntrySource::Vowel, m_pendingAt);
        } else if (m_pendingCR) {
            m_pendingCR = false;
            if (cls == kLFClass) {
                endLine(m_pauseCode, EntrySource::LineBreak, m_pendingAt);
                return;
            }
            appendStray(kCR.unicode(), m_pendingAt);
        }
        if (cls < VowelTable::kRowCount) {
            m_pendingVowel = cls;
            m_pendingAt = at;
        } else if (cls == kCRClass) {
            m_pendingCR = true;
            m_pendingAt = at;
        } else {
            appendStray(lowerCodePoint(c), at);
        }
    }

    void appendStray(char32_t c, qsizetype at) {
        if (m_line.isEmpty())
            m_lineFirstAt = at;
        appendCodePoint(m_line, c);
    }

    /// The line so far, then `code`, then CR LF: one entry unless it is empty. The entry
    /// stands for the character at `at`.
    void endLine(const QString &code, EntrySource::Kind kind, qsizetype at) {
        if (!m_line.isEmpty()) {
            m_text.append(reinterpret_cast<const char16_t *>(m_line.constData()), m_line.size());
            m_line.truncate(0);
        } else if (code.isEmpty()) {
            return;
        }
        m_text.append(reinterpret_cast<const char16_t *>(code.constData()), code.size());
        m_ends.push_back(m_text.size());
        if (m_sources)
            m_sources->push_back({kind, at});
    }

    std::array<QString, VowelTable::kRowCount> m_stressed;
    std::array<QString, VowelTable::kRowCount> m_unstressed;
    QString m_pauseCode;
    QString m_line;
    EntryText m_text;
    std::vector<qsizetype> m_ends;
    int m_pendingVowel = -1;
    bool m_pendingCR = false;
    qsizetype m_pendingAt = -1;  ///< where the waiting vowel or CR stands
    qsizetype m_lineFirstAt = -1; ///< where the line's first stray character stands
    EntrySources *m_sources = nullptr;
};



QString lowerCased(QStringView text) {
    QString out;
    out.reserve(text.size());
    forEachLowerCodePoint(text, [&](char32_t c) { appendCodePoint(out, c); });
    return out;
}

/// Every occurrence of `what`, left to right and not overlapping, becomes `with`.
QString replaceAll(const QString &text, QStringView what, QStringView with) {
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(what, from); at >= 0; at = text.indexOf(what, from)) {
        out.append(QStringView(text).mid(from, at - from));
        out.append(with);
        from = at + what.size();
    }
    out.append(QStringView(text).mid(from));
    return out;
}

NoteList splitAtLineBreaks(QStringView text) {
    NoteList entries;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype at = text.indexOf(kCRLF, from);
        if (at < 0)
            at = text.size();
        if (at > from)
            entries.append(text.mid(from, at - from));
        from = at + 2;
    }
    return entries;
}

/// The steps one after the other, for tables whose codes later steps could match inside.
NoteList convertStepByStep(QStringView text, const StripFilter &strip, QStringView stripSet,
                           const VowelTable &table, QStringView pauseCode) {
    QString work;
    if (strip.hasSupplementary()) {
        work = lowerCased(text);
        for (char32_t c : stripSet.toUcs4()) {
            QString one;
            appendCodePoint(one, c);
            work = replaceAll(work, one, {});
        }
    } else {
        work.reserve(text.size());
        forEachLowerCodePoint(text, [&](char32_t c) {
            if (!strip.contains(c))
                appendCodePoint(work, c);
        });
    }
    work = replaceAll(work, kCRLF, pauseCode.toString() + kCRLF);
    for (const auto &row : table.rows())
        work = replaceAll(work, row.stressedKey, row.stressedCode + kCRLF);
    for (const auto &row : table.rows())
        work = replaceAll(work, row.vowel, row.unstressedCode + kCRLF);
    return splitAtLineBreaks(work);
}

} // namespace

QString defaultStripSet() {
    return QStringLiteral(" бвгджзклмнпрстфхцчшщъьй;:,.-?!1234567890\"()%*_@$%^&/<>{}[]");
}

NoteList convertToNotes(QStringView text, QStringView stripSet, const VowelTable &table,
                        QStringView pauseCode, EntrySources *sources) {
    if (sources)
        sources->clear();
    const StripFilter strip(stripSet);
    if (strip.hasSupplementary() || !codesAreInert(table, pauseCode)) {
        NoteList notes = convertStepByStep(text, strip, stripSet, table, pauseCode);
        if (sources) // codes that later steps rewrite leave no trace of their origin
            sources->assign(static_cast<size_t>(notes.size()), EntrySource{});
        return notes;
    }

    CharClasses classes(strip);
    StreamingConverter converter(table, pauseCode, text.size());
    if (sources) {
        sources->reserve(static_cast<size_t>(text.size() / 3 + 16));
        converter.recordSources(sources);
    }
    converter.run(text, classes);
    return converter.finish();
}

namespace {

bool isWordCharacter(QChar c) { return c.isLetter() || c.isMark() || c == kApostrophe; }

bool isVowelLetter(QChar c) {
    return VowelTable::rowOfVowel(QChar(static_cast<char16_t>(lowerCodePoint(c.unicode())))) >= 0;
}

bool isConsonantInWord(QChar c) {
    return isWordCharacter(c) && c != kApostrophe && !isVowelLetter(c);
}

} // namespace

TextRange syllableOf(QStringView text, const EntrySource &source) {
    if (source.kind == EntrySource::Unknown || source.at < 0 || source.at >= text.size())
        return {};
    if (source.kind != EntrySource::Vowel)
        return {source.at, source.at + 1};
    const qsizetype n = text.size();
    qsizetype begin = source.at;
    while (begin > 0 && isConsonantInWord(text[begin - 1]))
        --begin;
    qsizetype end = source.at + 1;
    if (end < n && text[end] == kApostrophe)
        ++end;
    qsizetype scan = end;
    while (scan < n && isConsonantInWord(text[scan]))
        ++scan;
    if (scan >= n || !isWordCharacter(text[scan]))
        end = scan; // no vowel follows in this word: its last consonants join
    return {begin, end};
}

} // namespace ruvo
