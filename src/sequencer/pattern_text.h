#pragma once
// The sequencer's pattern text as plain data: the section list, the patterns, the track lines
// of a section and the reading of headers and cells. Nothing here knows of time or devices.

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ruvo {

/// A view of pattern text in one of the two encodings the sequencer keeps it in: UTF-16, or
/// Latin-1 (one byte a character) for text given so.
class PatternView {
public:
    PatternView() = default;
    PatternView(QStringView text) : m_utf16(text) {}
    PatternView(QLatin1StringView text) : m_latin1(text), m_isLatin1(true) {}

    qsizetype size() const { return m_isLatin1 ? m_latin1.size() : m_utf16.size(); }
    bool isEmpty() const { return size() == 0; }
    /// Calls `f` with the view as a QStringView or a QLatin1StringView.
    template <typename F> decltype(auto) visit(F &&f) const {
        return m_isLatin1 ? f(m_latin1) : f(m_utf16);
    }
    QString toString() const {
        return visit([](auto text) {
            QString copy;
            copy.append(text);
            return copy;
        });
    }
    friend bool operator==(PatternView a, QStringView b) {
        return a.visit([b](auto text) { return text == b; });
    }

private:
    QStringView m_utf16;
    QLatin1StringView m_latin1;
    bool m_isLatin1 = false;
};

/// Splits `text` at every `separator`, scanning from the left without overlap. An empty text
/// gives no pieces; a text without the separator gives one piece; a separator at the end
/// leaves an empty last piece.
QStringList splitPieces(const QString &text, QStringView separator);

/// The sections of a section list (split at ",").
QStringList splitSections(const QString &sectionList);

/// The patterns of pattern data (split at the empty line CR LF CR LF).
QStringList splitPatterns(const QString &patternData);

/// The patterns of pattern data as the sequencer keeps them: UTF-16 texts, or places in one
/// Latin-1 text, which halves the memory of a long generated text such as the accompaniment
/// of a long poem. Copies share the text.
class PatternList {
public:
    PatternList() = default;
    /// UTF-16 patterns, as splitPatterns gives them.
    PatternList(QStringList patterns) : m_utf16(std::move(patterns)) {}
    /// The patterns of `patternData` in Latin-1, split as splitPatterns splits.
    static PatternList fromLatin1(QByteArray patternData);

    qsizetype size() const;
    PatternView at(qsizetype index) const;

private:
    struct Piece {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    QStringList m_utf16; ///< shared, never detached: read with at() only
    QByteArray m_latin1;
    std::vector<Piece> m_latin1Pieces;
};

/// The pattern references of one section (split at "+"), invalid ones included.
QStringList splitReferences(const QString &section);

/// A pattern reference read as a pattern index: plain decimal digits with spaces before and
/// after them. Signs, fractions, exponents, hexadecimal prefixes, tabs and numbers beyond the
/// 32-bit range read as nothing, and so name no pattern.
std::optional<int> readPatternReference(QStringView reference);

/// Characters 1 to 2 of `text` read as one hexadecimal number (either case); one character
/// reads as a one-digit number; no characters, or any other character, read as nothing.
std::optional<int> readHex(QStringView text);
std::optional<int> readHex(PatternView text);

/// What a track sends as note-offs (character 4 of its track line).
struct NoteOffMode {
    bool beforeNewNote = false; ///< "1": the previous note ends before each new note
    bool everyStep = false;     ///< "2": the previous note ends at every step, before all else
};

/// The fields of a track line's five-character header, each read on its own.
struct TrackHeader {
    std::optional<int> channel; ///< character 1, 0 to 15
    std::optional<int> program; ///< characters 2-3, 0 to 255
    NoteOffMode noteOff;        ///< character 4
};

TrackHeader readTrackHeader(QStringView line);
TrackHeader readTrackHeader(PatternView line);

/// The cell of a track line at character position `position` (from 1): two characters, fewer
/// where the line ends, none past its end.
QStringView stepCell(QStringView line, int position);
PatternView stepCell(PatternView line, int position);

/// ".." is a step without a new note; every other cell, also an empty one, is a new note.
bool isNewNote(QStringView cell);
bool isNewNote(PatternView cell);

/// Number of steps a section plays when its line 0 has `length` characters: the whole cells
/// from character 6 on, at least 1.
int sectionStepCount(qsizetype length);

/// The track lines of one section: the texts of its valid references joined with CR LF and
/// split at CR LF again. The lines are kept as places in the patterns (which the list shares,
/// so a new load does not change a section already started) and each pattern is split once,
/// however often the section names it.
class SectionTracks {
public:
    /// Most track lines a section holds; lines past it are dropped. Every line is served at
    /// every step, so a section of more lines could not keep any step period.
    static constexpr int kMaxLines = 4096;

    SectionTracks() = default;
    SectionTracks(const QStringList &references, const PatternList &patterns);

    int count() const { return static_cast<int>(m_lines.size()); }
    bool isEmpty() const { return m_lines.empty(); }
    PatternView line(int index) const;

private:
    struct Place {
        int pattern = -1; ///< -1: an empty line between references
        qsizetype start = 0;
        qsizetype length = 0;
    };
    const std::vector<Place> &linesOf(int pattern);
    void append(const Place &place);

    PatternList m_patterns;
    std::vector<Place> m_lines;
    std::unordered_map<int, std::vector<Place>> m_splitCache;
};

} // namespace ruvo
