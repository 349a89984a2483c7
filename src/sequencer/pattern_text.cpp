/*
 * Turns the loaded text into the track lines that the sequencer plays, and reads channels,
 * programs and notes out of those lines. Text is first cut into sections and patterns;
 * SectionTracks then resolves one section's references to stretches of pattern text, and the
 * header and cell readers work on views of these lines at every step. Lines are kept as positions,
 * not copies, so the pattern list must outlive the views. Malformed text raises no error: it ends
 * as nullopt or an empty view.
 */
#include "sequencer/pattern_text.h"

namespace ruvo {

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

std::optional<int> hexDigit(QChar c) {
    if (isAsciiDigit(c))
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return std::nullopt;
}

} // namespace

// Empty text gives no pieces, where a plain split would give one empty piece; XO_Play relies on
// this to see that nothing is loaded. Empty pieces between separators stay, so later indexes do
// not shift.
QStringList splitPieces(const QString &text, QStringView separator) {
    if (text.isEmpty())
        return {};
    return text.split(separator.toString(), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

QStringList splitSections(const QString &sectionList) {
    return splitPieces(sectionList, u",");
}

QStringList splitPatterns(const QString &patternData) {
    return splitPieces(patternData, u"\r\n\r\n");
}

PatternList PatternList::fromLatin1(QByteArray patternData) {
    PatternList list;
    if (patternData.isEmpty())
        return list;
    constexpr QByteArrayView separator = "\r\n\r\n";
    const QByteArrayView text(patternData);
    qsizetype start = 0;
    for (qsizetype at = text.indexOf(separator, start); at >= 0;
         at = text.indexOf(separator, start)) {
        // Offsets rather than pointers, so they still hold once the bytes move into the list. "A",
        // CR LF CR LF, "B" gives {0, 1} and {5, 1}.
        list.m_latin1Pieces.push_back({start, at - start});
        start = at + separator.size();
    }
    list.m_latin1Pieces.push_back({start, text.size() - start});
    list.m_latin1 = std::move(patternData);
    return list;
}

// Having Latin-1 pieces is what selects that form; an empty Latin-1 text has none and counts as an
// empty UTF-16 list.
qsizetype PatternList::size() const {
    return m_latin1Pieces.empty() ? m_utf16.size() : static_cast<qsizetype>(m_latin1Pieces.size());
}

// The index is not checked for Latin-1 pieces; callers compare it with size() first.
PatternView PatternList::at(qsizetype index) const {
    if (m_latin1Pieces.empty())
        return QStringView(m_utf16.at(index));
    const Piece &piece = m_latin1Pieces[static_cast<std::size_t>(index)];
    return QLatin1StringView(m_latin1.constData() + piece.start, piece.length);
}

QStringList splitReferences(const QString &section) {
    return splitPieces(section, u"+");
}

// Only spaces are trimmed, and signs are rejected: " 12 " gives 12, "-1" gives nullopt.
std::optional<int> readPatternReference(QStringView reference) {
    qsizetype first = 0;
    qsizetype end = reference.size();
    while (first < end && reference[first] == u' ')
        ++first;
    while (end > first && reference[end - 1] == u' ')
        --end;
    if (first == end)
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = first; i < end; ++i) {
        if (!isAsciiDigit(reference[i]))
            return std::nullopt;
        value = value * 10 + (reference[i].unicode() - u'0');
        // Checked after every digit, so the next multiplication by ten cannot overflow 64 bits.
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return static_cast<int>(value);
}

namespace {

// One or two digits only, so a result lies in 0 to 255: "3C" gives 3 * 16 + 12 = 60, while ".."
// gives nullopt.
template <typename View> std::optional<int> readHexOf(View text) {
    if (text.isEmpty() || text.size() > 2)
        return std::nullopt;
    int value = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::optional<int> digit = hexDigit(QChar(text[i]));
        if (!digit)
            return std::nullopt;
        value = value * 16 + *digit;
    }
    return value;
}

// A missing or non-digit fourth character sets both flags; 1 sets the first, 2 the second, and
// other digits neither.
template <typename View> NoteOffMode readNoteOffModeOf(View line) {
    if (line.size() < 4 || !isAsciiDigit(QChar(line[3])))
        return {true, true};
    return {QChar(line[3]) == u'1', QChar(line[3]) == u'2'};
}

// The fields fail independently: a line "9" has channel 9 but no program, so it can play notes
// without sending a program change.
template <typename View> TrackHeader readTrackHeaderOf(View line) {
    TrackHeader header;
    header.channel = readHexOf(line.left(1));
    header.program = readHexOf(line.mid(1, 2));
    header.noteOff = readNoteOffModeOf(line);
    return header;
}

template <typename View> View stepCellOf(View line, int position) {
    // Positions count from 1: the first cell, at position 6, starts at offset 5.
    const qsizetype start = position - 1;
    if (start < 0 || start >= line.size())
        return {};
    return line.mid(start, 2);
}

} // namespace

std::optional<int> readHex(QStringView text) {
    return readHexOf(text);
}

std::optional<int> readHex(PatternView text) {
    return text.visit([](auto view) { return readHexOf(view); });
}

TrackHeader readTrackHeader(QStringView line) {
    return readTrackHeaderOf(line);
}

TrackHeader readTrackHeader(PatternView line) {
    return line.visit([](auto view) { return readTrackHeaderOf(view); });
}

QStringView stepCell(QStringView line, int position) {
    return stepCellOf(line, position);
}

PatternView stepCell(PatternView line, int position) {
    return line.visit([position](auto view) { return PatternView(stepCellOf(view, position)); });
}

// An empty cell also counts as new. Past the end of a short track, PlayStep may therefore send a
// note-off, but no note-on because readHex finds no number.
bool isNewNote(QStringView cell) {
    return cell != u"..";
}

bool isNewNote(PatternView cell) {
    return !(cell == u"..");
}

int sectionStepCount(qsizetype length) {
    // A line of 9 characters has (9 - 5) / 2 = 2 steps. The minimum is 1 because PlayStep plays a
    // step before it tests for the end.
    const qsizetype cells = length > 5 ? (length - 5) / 2 : 0;
    return static_cast<int>(std::clamp<qsizetype>(cells, 1, std::numeric_limits<int>::max()));
}

SectionTracks::SectionTracks(const QStringList &references, const PatternList &patterns)
    : m_patterns(patterns) {
    // Invalid references drop out, but repeated ones stay and add their lines again.
    std::vector<int> valid;
    for (const QString &reference : references) {
        const std::optional<int> index = readPatternReference(reference);
        if (index && *index < m_patterns.size())
            valid.push_back(*index);
    }
    // Past this check the reference list has at least one element, which back() needs.
    if (valid.empty())
        return;
    // A reference that names no pattern adds not even its line break, so the joined text
    // ends in CR LF exactly when the last reference is invalid.
    const QString &lastReference = references.back();
    const std::optional<int> lastIndex = readPatternReference(lastReference);
    const bool endsWithBreak = !lastIndex || *lastIndex >= m_patterns.size();
    const bool joinedIsEmpty =
        valid.size() == 1 && !endsWithBreak && m_patterns.at(valid.front()).isEmpty();
    if (joinedIsEmpty)
        return;
    // Patterns stack as further tracks sounding together, not one after another: patterns of 3 and
    // 2 lines give 5 tracks.
    for (int pattern : valid) {
        for (const Place &place : linesOf(pattern)) {
            if (count() >= kMaxLines)
                return;
            append(place);
        }
    }
    if (endsWithBreak && count() < kMaxLines)
        append(Place{});
}

PatternView SectionTracks::line(int index) const {
    if (index < 0 || index >= count())
        return {};
    const Place &place = m_lines[static_cast<std::size_t>(index)];
    // A negative pattern marks an empty line with no text behind it.
    if (place.pattern < 0)
        return {};
    return m_patterns.at(place.pattern).visit([&place](auto pattern) {
        return PatternView(pattern.mid(place.start, place.length));
    });
}

const std::vector<SectionTracks::Place> &SectionTracks::linesOf(int pattern) {
    // Keyed by pattern number, so a pattern referenced twice in a section is split once.
    auto found = m_splitCache.find(pattern);
    if (found != m_splitCache.end())
        return found->second;
    std::vector<Place> &places = m_splitCache[pattern];
    // at(), not []: the list is shared with the sequencer, and a non-const [] would copy all
    // of it at every section start
    m_patterns.at(pattern).visit([&](auto text) {
        qsizetype start = 0;
        while (static_cast<int>(places.size()) < kMaxLines) {
            const qsizetype at = text.indexOf(QLatin1StringView("\r\n"), start);
            if (at < 0) {
                // The rest after the last break is a line even when empty, so text ending in CR LF
                // yields a final empty track.
                places.push_back({pattern, start, text.size() - start});
                break;
            }
            places.push_back({pattern, start, at - start});
            start = at + 2;
        }
    });
    return places;
}

void SectionTracks::append(const Place &place) {
    m_lines.push_back(place);
}

} // namespace ruvo
