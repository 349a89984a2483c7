#include "conversion/conversion.h"

#include <array>
#include <bitset>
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
            return m_bmp->test(c);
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

/// One pass: lower-case, strip, and turn breaks and vowels into entries as they come. A vowel
/// waits for the next surviving character (an apostrophe makes it stressed); so does a CR
/// (an LF makes it a line break).
class StreamingConverter {
public:
    StreamingConverter(const VowelTable &table, QStringView pauseCode)
        : m_pauseCode(pauseCode.toString()) {
        for (int i = 0; i < VowelTable::kRowCount; ++i) {
            m_stressed[i] = table.row(i).stressedCode;
            m_unstressed[i] = table.row(i).unstressedCode;
        }
    }

    void feed(char32_t c) {
        if (m_pendingVowel >= 0) {
            const int row = m_pendingVowel;
            m_pendingVowel = -1;
            if (c == kApostrophe.unicode()) {
                endLine(m_stressed[row]);
                return;
            }
            endLine(m_unstressed[row]);
        } else if (m_pendingCR) {
            m_pendingCR = false;
            if (c == kLF.unicode()) {
                endLine(m_pauseCode);
                return;
            }
            m_line.append(kCR);
        }
        const int row = c < 0x10000 ? VowelTable::rowOfVowel(QChar(char16_t(c))) : -1;
        if (row >= 0)
            m_pendingVowel = row;
        else if (c == kCR.unicode())
            m_pendingCR = true;
        else
            appendCodePoint(m_line, c);
    }

    NoteList finish() {
        if (m_pendingVowel >= 0)
            endLine(m_unstressed[m_pendingVowel]);
        if (m_pendingCR)
            m_line.append(kCR);
        if (!m_line.isEmpty())
            m_entries.append(m_line);
        return std::move(m_entries);
    }

private:
    /// The line so far, then `code`, then CR LF: one entry unless it is empty. A line that is
    /// just the code shares the code's string.
    void endLine(const QString &code) {
        if (m_line.isEmpty()) {
            if (!code.isEmpty())
                m_entries.append(code);
            return;
        }
        m_line.append(code);
        m_entries.append(m_line);
        m_line.truncate(0);
    }

    std::array<QString, VowelTable::kRowCount> m_stressed;
    std::array<QString, VowelTable::kRowCount> m_unstressed;
    QString m_pauseCode;
    QString m_line;
    NoteList m_entries;
    int m_pendingVowel = -1;
    bool m_pendingCR = false;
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
            entries.append(text.mid(from, at - from).toString());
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
                        QStringView pauseCode) {
    const StripFilter strip(stripSet);
    if (strip.hasSupplementary() || !codesAreInert(table, pauseCode))
        return convertStepByStep(text, strip, stripSet, table, pauseCode);

    StreamingConverter converter(table, pauseCode);
    forEachLowerCodePoint(text, [&](char32_t c) {
        if (!strip.contains(c))
            converter.feed(c);
    });
    return converter.finish();
}

} // namespace ruvo
