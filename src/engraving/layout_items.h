#pragma once
// Adds items to a score's layout: each begun with its kind and entry, then drawn with glyphs of
// the music font, filled boxes and texts, its box growing to hold them.

#include "engraving/score_layout.h"

namespace ruvo {

/// A text style's measures at its size, in points.
struct TextMeasures {
    qreal ascent = 0;
    qreal descent = 0;
    qreal xHeight = 0;
};

class ItemWriter {
public:
    /// Adds to the items of system `system` (-1: the title and metronome mark).
    ItemWriter(ScoreLayout &layout, int system);

    qreal space() const { return m_layout.options.staffSpace; }
    /// A glyph's bounds for the staff space.
    QRectF bounds(MusicGlyph glyph) const;
    /// The text's advance in `style`, points.
    qreal textWidth(TextStyle style, const QString &text) const;
    TextMeasures measures(TextStyle style) const;

    /// Starts the next item.
    void begin(EngravedKind kind, int entry = -1, int staffStep = 0);
    /// `glyph` with its origin at `origin`.
    void glyph(MusicGlyph glyph, QPointF origin);
    /// `glyph` with its bounds' top left corner at `topLeft`.
    void glyphAt(MusicGlyph glyph, QPointF topLeft);
    void box(const QRectF &box);
    /// `text` from `baseline` (its left end on the baseline).
    void text(TextStyle style, const QString &text, QPointF baseline);

private:
    void grow(const QRectF &rect);

    ScoreLayout &m_layout;
    int m_system;
    std::array<TextMeasures, kTextStyles> m_measures;
};

/// A text style's size for the staff space `space`, points.
qreal textSize(TextStyle style, qreal space);

} // namespace ruvo
