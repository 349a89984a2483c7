#include "conversion/conversion.h"

#include "conversion/huge_pages.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace ruvo {

namespace {

constexpr QChar kApostrophe = u'\'';
constexpr QChar kCR = u'\r';
constexpr QChar kLF = u'\n';
constexpr QChar kCombiningAcute = u'\u0301';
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
    kKept,      ///< neither stripped nor a vowel, an apostrophe or a break: dropped
    kSurrogate, ///< part of a pair, or lone: classified on its own
    kMark,      ///< a combining mark: the text needs its normal form first
};

/// The classes a pass looks at, one bit each: all but the stripped and the dropped.
constexpr std::uint32_t kLookedAt = ~((1u << kStripped) | (1u << kKept));

/// The class of every BMP code unit, computed a block of 256 at a time when first met.
class CharClasses {
public:
    explicit CharClasses(const StripFilter &strip) : m_strip(strip) {}

    /// Inline in the passes' loops: one load for a block already met.
    Q_ALWAYS_INLINE std::uint8_t of(char16_t u) {
        auto &block = m_blocks[u >> 8];
        if (!block) [[unlikely]]
            block = fill(u & 0xFF00);
        return (*block)[u & 0xFF];
    }

    std::uint8_t ofCodePoint(char32_t lower) const {
        // before the strip set: the normal form may join a mark to the letter before it
        if (QChar::isMark(lower))
            return kMark;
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
    Q_NEVER_INLINE std::unique_ptr<Block> fill(char16_t first) const {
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

/// A code of the table as the entries take it, and as a line of the command line's output.
struct Code {
    QString text;
    QByteArray line; ///< the code in UTF-8 and an LF
    explicit Code(const QString &code = QString()) : text(code), line(code.toUtf8() + '\n') {}
};

/// Every code a streaming pass writes.
struct EntryCodes {
    EntryCodes(const VowelTable &table, QStringView pauseCode) : pause(pauseCode.toString()) {
        for (int i = 0; i < VowelTable::kRowCount; ++i) {
            stressed[i] = Code(table.row(i).stressedCode);
            unstressed[i] = Code(table.row(i).unstressedCode);
        }
    }
    std::array<Code, VowelTable::kRowCount> stressed;
    std::array<Code, VowelTable::kRowCount> unstressed;
    Code pause;
};

/// A growing text written through a raw pointer: the entries of the list back to back.
class EntryText {
public:
    explicit EntryText(qsizetype capacity) {
        m_text.resize(std::max<qsizetype>(capacity, 64));
        adviseHugePages(m_text.data(), m_text.size() * qsizetype(sizeof(char16_t)));
    }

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

/// Where a streaming pass puts its entries: a note list's text and the end of every entry.
class NoteListSink {
public:
    explicit NoteListSink(qsizetype textSize) : m_text(textSize + textSize / 4) {
        // Room for an entry every two characters, more than verse needs (one in about three):
        // a list that outgrows its room is copied, and holds twice its size while it is. Room
        // never written takes no memory.
        m_ends.reserve(static_cast<size_t>(textSize / 2 + 16));
        adviseHugePages(m_ends.data(), qsizetype(m_ends.capacity()) * qsizetype{sizeof(qsizetype)});
    }

    /// One entry: `head` (the stray characters of its line), then `code`.
    void add(const QString &head, const Code &code) {
        m_text.append(reinterpret_cast<const char16_t *>(head.constData()), head.size());
        m_text.append(reinterpret_cast<const char16_t *>(code.text.constData()), code.text.size());
        m_ends.push_back(m_text.size());
    }
    NoteList take() { return NoteList(m_text.take(), std::move(m_ends)); }

private:
    EntryText m_text;
    std::vector<qsizetype> m_ends;
};

/// Where a streaming pass puts its entries as the command line prints them: each in UTF-8
/// and an LF, appended to a byte array through a raw pointer.
class LineSink {
public:
    LineSink(QByteArray &out, qsizetype textSize) : m_out(out), m_used(out.size()) {
        // verse makes about 1.3 bytes of lines for each code unit of text
        m_out.resize(m_used + textSize + textSize / 2 + 64);
    }

    /// One entry: `head` (the stray CRs and LFs of its line, ASCII), then `code`.
    void add(const QString &head, const Code &code) {
        const qsizetype size = head.size() + code.line.size();
        if (m_out.size() - m_used < size)
            m_out.resize(std::max(m_out.size() * 2, m_used + size));
        char *to = m_out.data() + m_used;
        for (const QChar c : head)
            *to++ = static_cast<char>(c.unicode());
        std::memcpy(to, code.line.constData(), static_cast<size_t>(code.line.size()));
        m_used += size;
    }
    void take() { m_out.truncate(m_used); }

private:
    QByteArray &m_out;
    qsizetype m_used;
};

/// One pass: lower-case, strip, and turn breaks and vowels into entries as they come. A vowel
/// waits for the next surviving character (an apostrophe makes it stressed); so does a CR
/// (an LF makes it a line break). Characters that are neither gather in front of the next
/// code.
///
/// After a CR and an LF that both survive the strip, nothing waits: the vowel before the CR
/// was written at the CR, the stray characters with the pause code at the LF. So the entries
/// of two texts back to back, the first ending in CR LF, are those of the first followed by
/// those of the second: what lets the command line convert a file in pieces.
template <typename Sink> class StreamingConverter {
public:
    StreamingConverter(const EntryCodes &codes, Sink &sink) : m_codes(codes), m_sink(sink) {}

    /// Feeds every character of `text`. With `stopAtMark` it returns false at the first
    /// combining mark: such a text is converted from its normal form instead.
    bool run(QStringView text, CharClasses &classes, bool stopAtMark) {
        const char16_t *data = reinterpret_cast<const char16_t *>(text.data());
        const qsizetype n = text.size();
        // Most characters of verse are stripped, in no order a branch could foresee: a block
        // of them is sifted first without a branch, and only the others are looked at.
        constexpr qsizetype kBlock = 256;
        std::array<qsizetype, kBlock> kept;
        qsizetype next = 0; ///< the first code unit not yet taken (a pair takes two)
        for (qsizetype begin = 0; begin < n; begin += kBlock) {
            const qsizetype end = std::min(n, begin + kBlock);
            qsizetype count = 0;
            for (qsizetype i = begin; i < end; ++i) {
                kept[count] = i;
                count += (kLookedAt >> classes.of(data[i])) & 1u;
            }
            for (qsizetype k = 0; k < count; ++k) {
                qsizetype i = kept[k];
                if (i < next)
                    continue; // the low half of a pair
                next = i + 1;
                const char16_t u = data[i];
                std::uint8_t cls = classes.of(u);
                if (cls < kKept) {
                    feed(cls, u, i); // a vowel, an apostrophe, CR or LF
                    continue;
                }
                char32_t c = u;
                if (cls == kSurrogate) {
                    if (QChar::isHighSurrogate(u) && i + 1 < n &&
                        QChar::isLowSurrogate(data[i + 1])) {
                        c = QChar::surrogateToUcs4(u, data[i + 1]);
                        next = i + 2;
                    }
                    cls = classes.ofCodePoint(lowerCodePoint(c));
                }
                if (cls == kMark && stopAtMark)
                    return false;
                // outside the BMP only marks and what makes no note: nothing to feed
            }
        }
        return true;
    }

    /// The entries of what still waits at the end of the text.
    void finish() {
        if (m_pendingVowel >= 0)
            endLine(m_codes.unstressed[m_pendingVowel], EntrySource::Vowel, m_pendingAt);
        if (m_pendingCR)
            appendStray(kCR.unicode(), m_pendingAt);
        if (!m_line.isEmpty())
            endLine(kNoCode, EntrySource::Stray, m_lineFirstAt);
    }

    /// Records where every entry came from into `sources` from now on.
    void recordSources(EntrySources *sources) { m_sources = sources; }

private:
    /// One surviving character, lower-cased, that stands at `at` in the poem.
    void feed(std::uint8_t cls, char32_t c, qsizetype at) {
        // Removed before breaks and vowels are looked at: an apostrophe that does not
        // directly follow a vowel (what is no vowel, apostrophe or break never comes here).
        if (cls == kApostropheClass && m_pendingVowel < 0)
            return;
        if (m_pendingVowel >= 0) {
            const int row = m_pendingVowel;
            m_pendingVowel = -1;
            if (cls == kApostropheClass) {
                endLine(m_codes.stressed[row], EntrySource::Vowel, m_pendingAt);
                return;
            }
            endLine(m_codes.unstressed[row], EntrySource::Vowel, m_pendingAt);
        } else if (m_pendingCR) {
            m_pendingCR = false;
            if (cls == kLFClass) {
                endLine(m_codes.pause, EntrySource::LineBreak, m_pendingAt);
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
        } else if (cls == kLFClass) {
            appendStray(c, at);
        }
        // An apostrophe that follows no vowel, and every other character, makes no note.
    }

    /// A CR or an LF that is no line break: it stands in front of the line's next code.
    void appendStray(char32_t c, qsizetype at) {
        if (m_line.isEmpty())
            m_lineFirstAt = at;
        appendCodePoint(m_line, c);
    }

    /// The line so far, then `code`, then CR LF: one entry unless it is empty. The entry
    /// stands for the character at `at`.
    void endLine(const Code &code, EntrySource::Kind kind, qsizetype at) {
        if (m_line.isEmpty() && code.text.isEmpty())
            return;
        m_sink.add(m_line, code);
        if (!m_line.isEmpty())
            m_line.truncate(0);
        if (m_sources)
            m_sources->push_back({kind, at});
    }

    inline static const Code kNoCode{};

    const EntryCodes &m_codes;
    Sink &m_sink;
    QString m_line;
    int m_pendingVowel = -1;
    bool m_pendingCR = false;
    qsizetype m_pendingAt = -1;   ///< where the waiting vowel or CR stands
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

/// Keeps the ten vowels, CR and LF, and the apostrophes that directly follow a vowel.
QString keepOnlyNoteCharacters(const QString &work) {
    QString out;
    out.reserve(work.size());
    bool afterVowel = false;
    for (QChar c : work) {
        const bool vowel = VowelTable::rowOfVowel(c) >= 0;
        if (vowel || c == kCR || c == kLF || (c == kApostrophe && afterVowel)) {
            out.append(c);
            afterVowel = vowel;
        } else if (c == kApostrophe) {
            afterVowel = false; // the apostrophe after this one follows no vowel
        }
    }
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
    work = keepOnlyNoteCharacters(work);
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

NormalisedText normaliseMarks(QStringView text) {
    NormalisedText result;
    result.text.reserve(text.size());
    result.origin.reserve(static_cast<size_t>(text.size()));
    const qsizetype n = text.size();
    auto codePointEnd = [&](qsizetype i) {
        return QChar::isHighSurrogate(text[i].unicode()) && i + 1 < n &&
                       text[i + 1].isLowSurrogate()
                   ? i + 2
                   : i + 1;
    };
    auto isMarkAt = [&](qsizetype i) {
        const qsizetype end = codePointEnd(i);
        return QChar::isMark(end == i + 2 ? QChar::surrogateToUcs4(text[i], text[i + 1])
                                          : char32_t(text[i].unicode()));
    };
    for (qsizetype i = 0; i < n;) {
        // a character and the combining marks that follow it
        qsizetype end = codePointEnd(i);
        while (end < n && isMarkAt(end))
            end = codePointEnd(end);
        const QStringView cluster = text.mid(i, end - i);
        const QString normal = end - i > 1
                                   ? cluster.toString().normalized(QString::NormalizationForm_C)
                                   : cluster.toString();
        for (qsizetype k = 0; k < normal.size(); ++k) {
            const QChar c = normal[k];
            result.text.append(c == kCombiningAcute ? kApostrophe : c);
            // where the cluster kept its length, each unit keeps its place; else all stand
            // for the cluster's first character
            result.origin.push_back(normal.size() == cluster.size() ? i + k : i);
        }
        i = end;
    }
    return result;
}

NoteList convertToNotes(QStringView text, QStringView stripSet, const VowelTable &table,
                        QStringView pauseCode, EntrySources *sources) {
    if (sources)
        sources->clear();
    const StripFilter strip(stripSet);
    if (strip.hasSupplementary() || !codesAreInert(table, pauseCode)) {
        const NormalisedText normal = normaliseMarks(text);
        NoteList notes = convertStepByStep(normal.text, strip, stripSet, table, pauseCode);
        if (sources) // codes that later steps rewrite leave no trace of their origin
            sources->assign(static_cast<size_t>(notes.size()), EntrySource{});
        return notes;
    }

    CharClasses classes(strip);
    const EntryCodes codes(table, pauseCode);
    {
        NoteListSink sink(text.size());
        StreamingConverter converter(codes, sink);
        if (sources) {
            sources->reserve(static_cast<size_t>(text.size() / 2 + 16)); // as the ends
            converter.recordSources(sources);
        }
        if (converter.run(text, classes, true)) {
            converter.finish();
            return sink.take();
        }
    }
    // A text with combining marks: converted from its normal form, with every origin taken
    // back to the place of its character in `text`.
    if (sources)
        sources->clear();
    const NormalisedText normal = normaliseMarks(text);
    NoteListSink sink(normal.text.size());
    StreamingConverter converter(codes, sink);
    converter.recordSources(sources);
    converter.run(normal.text, classes, false);
    converter.finish();
    NoteList notes = sink.take();
    if (sources)
        for (EntrySource &source : *sources)
            if (source.at >= 0)
                source.at = normal.origin[static_cast<size_t>(source.at)];
    return notes;
}

/// What a line converter keeps: the strip set's lookup, the table's codes and the classes of
/// the characters met so far.
struct NoteLineConverter::State {
    State(QStringView stripSet, const VowelTable &table, QStringView pauseCode)
        : stripSet(stripSet.toString()), table(table), pauseCode(pauseCode.toString()),
          strip(stripSet), streaming(!strip.hasSupplementary() && codesAreInert(table, pauseCode)),
          codes(table, pauseCode), classes(strip) {}

    QString stripSet;
    VowelTable table;
    QString pauseCode;
    StripFilter strip;
    bool streaming;
    EntryCodes codes;
    CharClasses classes;
};

NoteLineConverter::NoteLineConverter(QStringView stripSet, const VowelTable &table,
                                     QStringView pauseCode)
    : m_state(std::make_unique<State>(stripSet, table, pauseCode)) {}

NoteLineConverter::~NoteLineConverter() = default;

bool NoteLineConverter::convertsInParts() const {
    // a CR or an LF that the strip set removes would let a vowel or a CR wait across the
    // break
    return m_state->streaming && m_state->classes.of(kCR.unicode()) == kCRClass &&
           m_state->classes.of(kLF.unicode()) == kLFClass;
}

void NoteLineConverter::appendLines(QStringView text, QByteArray &out) {
    State &state = *m_state;
    if (!state.streaming) {
        const NormalisedText normal = normaliseMarks(text);
        const NoteList notes = convertStepByStep(normal.text, state.strip, state.stripSet,
                                                 state.table, state.pauseCode);
        for (qsizetype i = 0; i < notes.size(); ++i)
            out.append(notes.view(i).toUtf8()).append('\n');
        return;
    }
    const qsizetype start = out.size();
    {
        LineSink sink(out, text.size());
        StreamingConverter converter(state.codes, sink);
        if (converter.run(text, state.classes, true)) {
            converter.finish();
            sink.take();
            return;
        }
    }
    // Combining marks: the text's normal form instead. A normal form is made cluster by
    // cluster (a character and the marks after it), and an LF is a cluster's first character
    // that composes with nothing, so a text cut after CR LF has the normal form of its parts.
    out.truncate(start);
    const NormalisedText normal = normaliseMarks(text);
    LineSink sink(out, normal.text.size());
    StreamingConverter converter(state.codes, sink);
    converter.run(normal.text, state.classes, false);
    converter.finish();
    sink.take();
}

namespace {

bool isWordCharacter(QChar c) {
    return c.isLetter() || c.isMark() || c == kApostrophe;
}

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
    while (end < n && text[end].isMark()) // a diaeresis or the acute stress accent
        ++end;
    if (end < n && text[end] == kApostrophe)
        ++end;
    qsizetype scan = end;
    while (scan < n && isConsonantInWord(text[scan]))
        ++scan;
    if (scan >= n || !isWordCharacter(text[scan]))
        end = scan; // no vowel follows in this word: its last consonants join
    return {begin, end};
}

namespace {

/// The vowel entry whose syllable holds the character `at`, or -1. Its vowel is the first one
/// at or after `at` (a consonant before its vowel) or the last one before it (a word's last
/// consonants).
qsizetype vowelEntryHolding(QStringView text, const EntrySources &sources, qsizetype at) {
    if (at < 0 || at >= text.size())
        return -1;
    const auto after = std::lower_bound(
        sources.begin(), sources.end(), at,
        [](const EntrySource &source, qsizetype value) { return source.at < value; });
    const auto holds = [&](EntrySources::const_iterator it) {
        if (it == sources.end() || it->kind != EntrySource::Vowel)
            return false;
        const TextRange range = syllableOf(text, *it);
        return range.begin <= at && at < range.end;
    };
    if (holds(after))
        return after - sources.begin();
    if (after != sources.begin() && holds(std::prev(after)))
        return std::prev(after) - sources.begin();
    return -1;
}

} // namespace

qsizetype entryAtPosition(QStringView text, const EntrySources &sources, qsizetype position) {
    const qsizetype on = vowelEntryHolding(text, sources, position);
    return on >= 0 ? on : vowelEntryHolding(text, sources, position - 1);
}

SyllablePlace syllablePlaceOf(QStringView text, TextRange syllable) {
    SyllablePlace place;
    place.wordBefore = syllable.begin > 0 && syllable.begin <= text.size() &&
                       isWordCharacter(text[syllable.begin - 1]);
    place.wordAfter =
        syllable.end >= 0 && syllable.end < text.size() && isWordCharacter(text[syllable.end]);
    return place;
}

} // namespace ruvo
