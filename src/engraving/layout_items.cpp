/*
 * Turns glyphs, boxes and texts into shapes at the end of a ScoreLayout, and keeps the box and
 * shape range of the item they belong to. A caller calls begin() once for an item and then any of
 * the drawing methods, which push a shape and call grow(). Only the last item can be added to.
 */
#include "engraving/layout_items.h"

#include "engraving/staff_geometry.h"

#include <QFontMetricsF>

namespace ruvo {

// Sizes are multiples of the staff space, so text grows and shrinks with the staff.
qreal textSize(TextStyle style, qreal space) {
    switch (style) {
    case TextStyle::Title:
        return proportion::kTitleSize * space;
    case TextStyle::Mark:
        return proportion::kMarkSize * space;
    case TextStyle::Lyric:
        break;
    }
    return proportion::kLyricSize * space;
}

ItemWriter::ItemWriter(ScoreLayout &layout, int system) : m_layout(layout), m_system(system) {
    // Ascent, descent and x-height depend on the style alone, so they are scaled from the
    // reference size once for each writer.
    for (std::size_t i = 0; i < kTextStyles; ++i) {
        const QFontMetricsF metrics(layout.fonts[i]);
        const qreal scale = textSize(static_cast<TextStyle>(i), space()) / kTextReferenceSize;
        m_measures[i] = {metrics.ascent() * scale, metrics.descent() * scale,
                         metrics.xHeight() * scale};
    }
}

QRectF ItemWriter::bounds(MusicGlyph glyph) const {
    // Needs a loaded music font: the pointer is not checked here. Bounds are in staff spaces, so a
    // height of 1 becomes 7 points at a staff space of 7.
    const QRectF &unit = m_layout.music->bounds(glyph);
    const qreal s = space();
    return {unit.x() * s, unit.y() * s, unit.width() * s, unit.height() * s};
}

qreal ItemWriter::textWidth(TextStyle style, const QString &text) const {
    const QFontMetricsF metrics(m_layout.fonts[static_cast<std::size_t>(style)]);
    return metrics.horizontalAdvance(text) * textSize(style, space()) / kTextReferenceSize;
}

TextMeasures ItemWriter::measures(TextStyle style) const {
    return m_measures[static_cast<std::size_t>(style)];
}

void ItemWriter::begin(EngravedKind kind, int entry, int staffStep) {
    EngravedItem item;
    item.kind = kind;
    item.entry = entry;
    item.system = m_system;
    item.staffStep = staffStep;
    m_layout.items.push_back(item);
    // items and itemShapes grow together, so one index serves both. The range starts empty: with
    // 12 shapes written it is (12, 12), and two shapes later (12, 14).
    const auto first = static_cast<std::uint32_t>(m_layout.shapes.size());
    m_layout.itemShapes.emplace_back(first, first);
}

// Call it after the shape is pushed, because the range's end is read from the number of shapes.
void ItemWriter::grow(const QRectF &rect) {
    QRectF &mine = m_layout.items.back().rect;
    mine = mine.isNull() ? rect : mine.united(rect);
    m_layout.itemShapes.back().second = static_cast<std::uint32_t>(m_layout.shapes.size());
}

void ItemWriter::glyph(MusicGlyph glyph, QPointF origin) {
    Shape shape;
    shape.kind = Shape::Kind::Glyph;
    shape.glyph = glyph;
    shape.at = origin;
    shape.scale = space();
    m_layout.shapes.push_back(shape);
    grow(bounds(glyph).translated(origin));
}

void ItemWriter::glyphAt(MusicGlyph glyph, QPointF topLeft) {
    // Undoes the offset of the bounds from the origin: bounds starting at (-2, -3) put the origin
    // at topLeft + (2, 3). The parameter hides the method's name, hence this->.
    this->glyph(glyph, topLeft - bounds(glyph).topLeft());
}

void ItemWriter::box(const QRectF &box) {
    Shape shape;
    shape.kind = Shape::Kind::Box;
    shape.box = box;
    m_layout.shapes.push_back(shape);
    grow(box);
}

void ItemWriter::text(TextStyle style, const QString &text, QPointF baseline) {
    Shape shape;
    shape.kind = Shape::Kind::Text;
    shape.style = style;
    shape.at = baseline;
    shape.scale = textSize(style, space());
    // The index the text is about to get, so it has to be read before the push.
    shape.text = static_cast<int>(m_layout.texts.size());
    m_layout.texts.push_back(text);
    m_layout.shapes.push_back(shape);
    const TextMeasures m = measures(style);
    // The height comes from the font, not the letters, so every text of a style has a box equally
    // tall.
    grow(QRectF(baseline.x(), baseline.y() - m.ascent, textWidth(style, text),
                m.ascent + m.descent));
}

} // namespace ruvo
