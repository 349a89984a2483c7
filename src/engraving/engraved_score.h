#pragma once
// The score engraved: every staff line, clef, notehead, stem, ledger line, rest, accent,
// barline, title, metronome mark, syllable and hyphen of a Score (export/score_model.h) placed
// on a column of systems, in points at zoom 1, and drawn with a music font. The score window,
// the printed pages, the PDF and the SVG all draw this one engraving, so that they cannot
// disagree with each other, nor with the MusicXML the same Score is written as.

#include "export/score_model.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <vector>

class QPainter;

namespace ruvo {

/// What an engraved item is.
enum class EngravedKind {
    StaffLine,
    Clef,
    Notehead,
    Stem,
    Flag,
    LedgerLine,
    Rest,
    Accent,
    Barline,
    Title,
    Metronome,
    Syllable,
    Hyphen,
    Continuation, ///< the mark of a system that goes on with the poem line before it
    Accidental,   ///< a sharp before its notehead
};

/// One drawn item and the note-list entry it shows.
struct EngravedItem {
    EngravedKind kind = EngravedKind::StaffLine;
    QRectF rect; ///< where it is drawn, in points at zoom 1
    /// the note-list entry of a note (its notehead, stem, sharp and accent), rest, syllable or
    /// hyphen (the syllable's before it); else -1
    int entry = -1;
    int system = -1;   ///< the index of its system; -1 for the title and metronome mark
    int staffStep = 0; ///< a notehead's place: 0 the bottom line, 1 the space above, ...
};

/// How the score is laid out.
struct EngraveOptions {
    qreal lineWidth = 481.9; ///< A4's width less margins of 56.7 pt (2 cm), in points
    qreal staffSpace = 7.0;  ///< the distance of two staff lines, in points
};

/// A score laid out once; drawn at any scale, as often as needed. Cheap to move.
class EngravedScore {
public:
    EngravedScore();
    ~EngravedScore();
    EngravedScore(EngravedScore &&) noexcept;
    EngravedScore &operator=(EngravedScore &&) noexcept;

    /// The whole column of systems with the title above them.
    QSizeF size() const;
    /// Every item, in drawing order.
    const std::vector<EngravedItem> &items() const;
    /// Each system's box with its lyrics and whatever sticks out of its staff: a page break
    /// falls between two of them, never inside one.
    const std::vector<QRectF> &systemRects() const;

    /// Draws the items that meet `exposed` (in points at zoom 1; the painter's transform
    /// scales). The note and syllable of entry `litEntry` are drawn in `litColour`.
    void paint(QPainter &painter, const QRectF &exposed, int litEntry = -1,
               const QColor &litColour = {}) const;

    /// The entry whose notehead, rest or syllable lies at `point`; -1 when none does.
    int entryAt(QPointF point) const;
    /// The box of the note (or rest) and syllable of `entry`; empty when it is not written.
    QRectF entryRect(int entry) const;

private:
    friend class ScoreEngraver;
    struct Layout;
    std::unique_ptr<Layout> m_layout;
};

/// Lays out a score system by system, so that a long poem can be engraved in parts between
/// the window's events, or on a thread of its own.
class ScoreEngraver {
public:
    ScoreEngraver(const Score &header, const EngraveOptions &options = {});
    ~ScoreEngraver();
    /// Lays out the next system of the score below the ones before it.
    void add(const ScoreSystem &system);
    /// The score as laid out so far; the engraver is empty afterwards.
    EngravedScore take();

private:
    std::unique_ptr<EngravedScore::Layout> m_layout;
};

/// The whole score at once.
EngravedScore engrave(const Score &score, const EngraveOptions &options = {});

/// Why no score can be engraved on this machine (its music font, from the package
/// lilypond-fonts, is missing or cannot be read); empty when one can. Without the font an
/// engraving holds the title and lyrics alone. The engraving measures text, so it needs a
/// QGuiApplication.
QString engravingProblem();

} // namespace ruvo
