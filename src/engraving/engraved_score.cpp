/*
 * Builds a laid-out score in stages and then answers from it without laying anything out again.
 * ScoreEngraver's constructor sets the options and fonts and writes the title, add() appends
 * systems, and take() moves the finished ScoreLayout into an EngravedScore. Painting goes from
 * systems to items to shapes: the boxes of the systems narrow the search, systemItems gives where
 * a system's items start, and itemShapes gives the shapes of an item. An EngravedScore may have no
 * layout, after a default construction or a move, and its methods then answer with empty values.
 */
#include "engraving/engraved_score.h"

#include "engraving/layout_items.h"
#include "engraving/score_layout.h"
#include "engraving/staff_geometry.h"
#include "engraving/system_layout.h"

#include <QPainter>
#include <algorithm>

namespace ruvo {

namespace {

/// The family of every text: a serif with Cyrillic letters (Debian's fonts-dejavu-core).
const QString kTextFamily = QStringLiteral("DejaVu Serif");

// Each font is made at kTextReferenceSize, not at the size it is drawn at: paintShape scales the
// painter, and ItemWriter scales the measures by the same ratio, so that drawn and measured text
// agree.
QFont textFont(TextStyle style) {
    QFont font(kTextFamily);
    font.setPixelSize(static_cast<int>(kTextReferenceSize));
    font.setBold(style == TextStyle::Title);
    // the layout measures what is drawn at any scale: no hinting to the screen's pixels
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::ForceOutline);
    return font;
}

// Text shapes hold indices into the layout's fonts and texts, so a shape can be painted only with
// the layout it was written for.
void paintShape(QPainter &painter, const ScoreLayout &layout, const Shape &shape,
                const QColor &colour) {
    switch (shape.kind) {
    case Shape::Kind::Box:
        painter.fillRect(shape.box, colour);
        return;
    case Shape::Kind::Glyph: {
        if (!layout.music)
            return;
        // Outlines are in staff spaces from the glyph's origin. The transform scales first and
        // moves afterwards, so a point (1, 0) of a glyph with scale 7 at (100, 50) lands on (107,
        // 50).
        const QTransform place(shape.scale, 0, 0, shape.scale, shape.at.x(), shape.at.y());
        painter.fillPath(place.map(layout.music->outline(shape.glyph)), colour);
        return;
    }
    case Shape::Kind::Text:
        break;
    }
    // The translation and scale add to whatever transform the painter has; without the restore
    // below, every later shape would be shifted and shrunk too.
    painter.save();
    painter.setPen(colour);
    painter.setFont(layout.fonts[static_cast<std::size_t>(shape.style)]);
    painter.translate(shape.at);
    const qreal scale = shape.scale / kTextReferenceSize;
    painter.scale(scale, scale);
    painter.drawText(QPointF(0, 0), layout.texts[static_cast<std::size_t>(shape.text)]);
    painter.restore();
}

/// The systems whose boxes meet the band from `top` to `bottom`: first and end.
std::pair<std::size_t, std::size_t> systemsIn(const std::vector<QRectF> &rects, qreal top,
                                              qreal bottom) {
    // Both searches are binary and need the boxes in order from top to bottom. With boxes at 0–50,
    // 60–110 and 120–170, the band 55–115 gives {1, 2}, the second system alone; the band 52–58,
    // in a gap, gives {1, 1}, an empty range. A box that only touches the band counts.
    const auto first = std::partition_point(rects.begin(), rects.end(),
                                            [top](const QRectF &r) { return r.bottom() < top; });
    const auto end = std::partition_point(first, rects.end(),
                                          [bottom](const QRectF &r) { return r.top() <= bottom; });
    return {static_cast<std::size_t>(first - rects.begin()),
            static_cast<std::size_t>(end - rects.begin())};
}

// Has to run before an ItemWriter is made for the layout, since its constructor measures these
// fonts. The height starts at 0 and grows with what is written; music is null when no music font
// could be loaded.
void startLayout(ScoreLayout &layout, const EngraveOptions &options) {
    layout.options = options;
    layout.music = MusicFont::installed();
    for (std::size_t i = 0; i < kTextStyles; ++i)
        layout.fonts[i] = textFont(static_cast<TextStyle>(i));
    layout.size = QSizeF(options.lineWidth, 0);
}

} // namespace

// These are defaulted here because Layout is incomplete in the header, and unique_ptr needs the
// whole type to delete it.
EngravedScore::EngravedScore() = default;
EngravedScore::~EngravedScore() = default;
EngravedScore::EngravedScore(EngravedScore &&) noexcept = default;
EngravedScore &EngravedScore::operator=(EngravedScore &&) noexcept = default;

QSizeF EngravedScore::size() const {
    return m_layout ? m_layout->size : QSizeF();
}

const std::vector<EngravedItem> &EngravedScore::items() const {
    // A static vector, so that the returned reference stays valid when there is no layout to refer
    // to.
    static const std::vector<EngravedItem> kNone;
    return m_layout ? m_layout->items : kNone;
}

const std::vector<QRectF> &EngravedScore::systemRects() const {
    static const std::vector<QRectF> kNone;
    return m_layout ? m_layout->systemRects : kNone;
}

void EngravedScore::paint(QPainter &painter, const QRectF &exposed, int litEntry,
                          const QColor &litColour) const {
    if (!m_layout)
        return;
    const ScoreLayout &layout = *m_layout;
    // Paints the items in [first, end) in the order they were written, so later items cover
    // earlier ones. Items outside `exposed` cost one rectangle test.
    const auto paintItems = [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            const EngravedItem &item = layout.items[i];
            if (!item.rect.intersects(exposed))
                continue;
            // a hyphen belongs to two syllables: it stays as it is
            const bool lit =
                litEntry >= 0 && item.entry == litEntry && item.kind != EngravedKind::Hyphen;
            const QColor colour = lit ? litColour : QColor(Qt::black);
            const auto [shape, shapesEnd] = layout.itemShapes[i];
            for (std::uint32_t s = shape; s < shapesEnd; ++s)
                paintShape(painter, layout, layout.shapes[s], colour);
        }
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The header's items come before the first system's and belong to none, so the search through
    // the system boxes would miss them.
    paintItems(0, layout.headerEnd);
    const auto [first, end] = systemsIn(layout.systemRects, exposed.top(), exposed.bottom());
    for (std::size_t system = first; system < end; ++system) {
        // A system's items end where the next one's begin, the last system's at the end of the
        // list. With systemItems {1, 40} and 75 items, system 0 has items 1 to 39 and system 1 has
        // items 40 to 74.
        const std::size_t next = system + 1 < layout.systemItems.size()
                                     ? layout.systemItems[system + 1]
                                     : layout.items.size();
        paintItems(layout.systemItems[system], next);
    }
    painter.restore();
}

int EngravedScore::entryAt(QPointF point) const {
    if (!m_layout)
        return -1;
    const ScoreLayout &layout = *m_layout;
    // A band of no height: it finds the systems whose boxes span the point's y, and none when the
    // point lies between two systems.
    const auto [first, end] = systemsIn(layout.systemRects, point.y(), point.y());
    for (std::size_t system = first; system < end; ++system) {
        const std::size_t next = system + 1 < layout.systemItems.size()
                                     ? layout.systemItems[system + 1]
                                     : layout.items.size();
        for (std::size_t i = layout.systemItems[system]; i < next; ++i) {
            const EngravedItem &item = layout.items[i];
            // Stems, accents, hyphens and the like may carry an entry as well, but do not answer
            // to the pointer. Where two boxes overlap, the item written first wins.
            const bool pointed = item.kind == EngravedKind::Notehead ||
                                 item.kind == EngravedKind::Rest ||
                                 item.kind == EngravedKind::Syllable;
            if (pointed && item.entry >= 0 && item.rect.contains(point))
                return item.entry;
        }
    }
    return -1;
}

QRectF EngravedScore::entryRect(int entry) const {
    if (!m_layout)
        return {};
    const auto &entries = m_layout->entries;
    // Needs entries sorted by their number. lower_bound gives the first entry not below the wanted
    // one: with entries 3, 5 and 8, asking for 6 lands on 8, so the number is compared again
    // before its box is returned.
    const auto found = std::lower_bound(
        entries.begin(), entries.end(), entry,
        [](const std::pair<int, QRectF> &known, int wanted) { return known.first < wanted; });
    return found != entries.end() && found->first == entry ? found->second : QRectF();
}

ScoreEngraver::ScoreEngraver(const Score &header, const EngraveOptions &options)
    : m_layout(std::make_unique<EngravedScore::Layout>()) {
    ScoreLayout &layout = *m_layout;
    startLayout(layout, options);
    layout.clef = header.clef;
    layout.metronome = header.metronome;
    if (!header.title.isEmpty()) {
        ItemWriter items(layout, -1);
        const TextMeasures title = items.measures(TextStyle::Title);
        const qreal width = items.textWidth(TextStyle::Title, header.title);
        items.begin(EngravedKind::Title);
        // The title is centred on the line, its baseline one ascent down so that its box begins at
        // y = 0. A title 181.9 points wide on a line of 481.9 starts at x = 150.
        items.text(TextStyle::Title, header.title,
                   QPointF((options.lineWidth - width) / 2, title.ascent));
        layout.nextTop = title.ascent + title.descent + proportion::kTitleGap * options.staffSpace;
        // expandedTo keeps the larger of each measure: the width stays the line's unless the title
        // reaches further, and the height becomes the title's bottom.
        layout.size = layout.size.expandedTo(
            QSizeF(layout.items.back().rect.right(), layout.items.back().rect.bottom()));
    }
    // Taken before any system is added, so it is 0 without a title and 1 with one.
    layout.headerEnd = layout.items.size();
}

ScoreEngraver::~ScoreEngraver() = default;

void ScoreEngraver::add(const ScoreSystem &system) {
    // Placing music needs the glyph bounds of the font. Without it no system is added, not even
    // the empty one of take().
    if (m_layout->music)
        laySystem(*m_layout, system);
}

EngravedScore ScoreEngraver::take() {
    // Asks for systems, not items, since a title alone already makes an item.
    if (m_layout->systemRects.empty()) { // a melody without notes: a system of rest
        ScoreSystem empty;
        empty.endsLine = true;
        empty.last = true;
        add(empty);
    }
    // Copied before the move, which leaves m_layout null. The fresh layout gets the same options
    // and fonts, but the title, clef and metronome mark go with the score taken.
    const EngraveOptions options = m_layout->options;
    EngravedScore score;
    score.m_layout = std::move(m_layout);
    m_layout = std::make_unique<EngravedScore::Layout>();
    startLayout(*m_layout, options);
    return score;
}

EngravedScore engrave(const Score &score, const EngraveOptions &options) {
    ScoreEngraver engraver(score, options);
    for (const ScoreSystem &system : score.systems)
        engraver.add(system);
    return engraver.take();
}

QString engravingProblem() {
    return MusicFont::installedProblem();
}

} // namespace ruvo
