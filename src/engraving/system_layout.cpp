/*
 * Lays one system of the score into the shared ScoreLayout: staff, clef, notes or rests, barline
 * and lyrics. Each note is first measured into a Column, and the columns are spaced to fill the
 * line before the notes are written, with the staff's top line at y = 0 and y growing downwards.
 * The lyrics and the metronome mark go outside whatever the notes reach, so they come after them.
 * Last, the finished system is moved below the one before it and its entries' boxes are recorded,
 * so both the steps in build() and the systems themselves depend on their order.
 */
#include "engraving/system_layout.h"

#include "engraving/layout_items.h"
#include "engraving/staff_geometry.h"

#include <algorithm>

namespace ruvo {

namespace {

using namespace proportion;

/// One note or rest of the system, and where it goes.
struct Column {
    ScoreNote note;
    // Counted from the bottom line, 0, to the top line, 8; rests keep the middle line.
    int step = 4;
    MusicGlyph glyph = MusicGlyph::BlackHead;
    qreal accidental = 0;     ///< the sharp's width and gap before the head
    qreal head = 0;           ///< the head's (or rest's) width
    qreal space = 0;          ///< the space after it at the natural spacing
    qreal syllable = 0;       ///< the syllable's width; 0 when it sings none
    bool hyphenAfter = false; ///< its word goes on with the next syllable
    // Set by placeColumns; until then headLeft() and centre() mean nothing either.
    qreal left = 0;           ///< where its sharp (or head) begins
    qreal headLeft() const { return left + accidental; }
    qreal centre() const { return headLeft() + head / 2; }
    bool rest() const { return note.written.rest(); }
    bool sings() const { return syllable > 0; }
};

// Four quarters or more take the whole head, exactly two the half head, other values the black
// one. restGlyph and spaceAfter split the durations the same way, so the three belong together.
MusicGlyph headGlyph(int quarters) {
    return quarters >= 4 ? MusicGlyph::WholeHead
                         : (quarters == 2 ? MusicGlyph::HalfHead : MusicGlyph::BlackHead);
}

MusicGlyph restGlyph(int quarters) {
    return quarters >= 4 ? MusicGlyph::WholeRest
                         : (quarters == 2 ? MusicGlyph::HalfRest : MusicGlyph::QuarterRest);
}

qreal spaceAfter(int quarters) {
    return quarters >= 4 ? kWholeSpace : (quarters == 2 ? kHalfSpace : kQuarterSpace);
}

// Serves for one system only. It keeps references to the layout and the system, so both must
// outlive it.
class SystemBuilder {
public:
    // The index is the number of systems finished so far, since setBelow adds to systemRects only
    // near the end. m_items is built from m_index, which must therefore stay declared before it.
    SystemBuilder(ScoreLayout &layout, const ScoreSystem &system)
        : m_layout(layout), m_system(system), m_index(static_cast<int>(layout.systemRects.size())),
          m_items(layout, m_index), m_space(layout.options.staffSpace) {}

    void build();

private:
    // Each step is half a space: step 0 gives 4 spaces, step 8 gives 0, and step 10, above the
    // staff, gives -1.
    qreal y(int step) const { return (8 - step) * m_space / 2; }
    void makeColumns();
    Column column(const ScoreNote &note) const;
    qreal placeColumns(qreal spacing);
    void spaceToFit();
    void layStaff();
    void layClef();
    void layNote(const Column &c);
    void layLedgerLines(const Column &c);
    void layStem(const Column &c);
    void layAccent(const Column &c);
    void layRest(const Column &c);
    void layBarline();
    void layLyrics(qreal below);
    void layHyphen(int entry, qreal from, qreal to, qreal baseline);
    void layMetronome(qreal above);
    void setBelow(std::size_t firstItem, std::size_t firstShape);
    void noteEntries(std::size_t firstItem);

    ScoreLayout &m_layout;
    const ScoreSystem &m_system;
    int m_index;
    ItemWriter m_items;
    qreal m_space;
    std::vector<Column> m_columns;
    qreal m_firstLeft = 0;   ///< where the first note may begin, after the clef
    qreal m_lyricsStart = 0; ///< where the first syllable may begin
    qreal m_barline = 0;     ///< the barline's left end
    qreal m_end = 0;         ///< the staff's right end
};

Column SystemBuilder::column(const ScoreNote &note) const {
    Column c;
    c.note = note;
    const WrittenNote &w = note.written;
    if (w.rest()) {
        c.glyph = restGlyph(w.quarters);
    } else {
        c.glyph = headGlyph(w.quarters);
        c.step = staffStep(w.midiNote, m_layout.clef);
        if (isSharp(w.midiNote))
            c.accidental = m_items.bounds(MusicGlyph::Sharp).width() + kAccidentalGap * m_space;
    }
    c.head = m_items.bounds(c.glyph).width();
    c.space = spaceAfter(w.quarters) * m_space;
    // Without text the width stays 0, which is how sings() tells that the column has no syllable.
    if (!note.syllable.text.isEmpty()) {
        c.syllable = m_items.textWidth(TextStyle::Lyric, note.syllable.text);
        c.hyphenAfter =
            note.syllable.syllabic == Syllabic::Begin || note.syllable.syllabic == Syllabic::Middle;
    }
    return c;
}

void SystemBuilder::makeColumns() {
    for (const ScoreNote &note : m_system.notes)
        m_columns.push_back(column(note));
    // placeColumns reads the last column, so the list must not stay empty.
    if (m_columns.empty()) { // a melody without notes: one whole rest
        ScoreNote rest;
        rest.written.quarters = 4;
        m_columns.push_back(column(rest));
    }
}

/// Places the columns at `spacing` times their natural spaces, each syllable clear of the one
/// before it (a hyphen's room between the syllables of a word); gives the staff's end.
qreal SystemBuilder::placeColumns(qreal spacing) {
    qreal x = m_firstLeft;
    qreal lyricsEnd = m_lyricsStart;
    const Column *lastSinging = nullptr;
    for (Column &c : m_columns) {
        c.left = x;
        if (c.sings()) {
            // The first syllable needs no gap, but it still may not begin before m_lyricsStart.
            const qreal gap = !lastSinging ? 0
                              : lastSinging->hyphenAfter
                                  ? (kHyphenLength + 2 * kHyphenGap) * m_space
                                  : kWordGap * m_space;
            // Shifts the note right by as much as its syllable comes too close. With a staff space
            // of 5 and the last word ending at 50, the word gap is 3.5; a syllable that would
            // begin at 48 moves its note by 53.5 - 48 = 5.5. A syllable already clear gives a
            // negative number, which max turns into 0.
            c.left += std::max(0.0, lyricsEnd + gap - (c.centre() - c.syllable / 2));
            lyricsEnd = c.centre() + c.syllable / 2;
            lastSinging = &c;
        }
        // The syllable's width is not counted here, so lyrics may reach under neighbouring notes
        // that sing nothing; only the next syllable is pushed away.
        x = c.headLeft() + c.head + std::max(c.space * spacing, 0.5 * m_space);
    }
    const Column &last = m_columns.back();
    // The last note's own space is not used: a fixed room stands before the barline, more if the
    // last syllable or its trailing hyphen reaches further. The result is the barline's left end,
    // without the barline's width.
    qreal barline = last.headLeft() + last.head + kBeforeBarline * m_space;
    if (lastSinging) {
        const qreal trailing =
            lastSinging->hyphenAfter ? (kHyphenLength + 2 * kHyphenGap) * m_space : 0;
        barline = std::max(barline, lyricsEnd + trailing);
    }
    return barline;
}

/// Squeezes or stretches the spacing so that the system fills the line, within the least and
/// the most spacing: a system that cannot be squeezed enough is as wide as it must be.
void SystemBuilder::spaceToFit() {
    // The barline's room comes off first: 0.16 of a space, and for the last system 0.9 more, the
    // gap of 0.4 and the thick line of 0.5.
    qreal width = m_layout.options.lineWidth - kThinBarline * m_space;
    if (m_system.last)
        width -= (kFinalBarlineGap + kThickBarline) * m_space;
    // Each test really places the columns, so they stand at the spacing tried last.
    const auto fits = [&](qreal spacing) { return placeColumns(spacing) <= width; };
    qreal spacing = kMostSpacing;
    if (!fits(kMostSpacing)) {
        qreal low = kLeastSpacing; // fits, unless nothing does
        qreal high = kMostSpacing; // does not
        // Bisection: once low fits, it moves only to spacings that fit, and high only to those
        // that do not. Twenty halvings narrow the range of 1.7 to under 0.000002. If even the
        // least spacing is too wide, the loop ends at once and the system runs past the line's
        // width.
        for (int i = 0; i < 20 && fits(low); ++i) {
            const qreal middle = (low + high) / 2;
            (fits(middle) ? low : high) = middle;
        }
        spacing = low;
    }
    // Placed once more, since the last spacing tried may be one that did not fit.
    m_barline = placeColumns(spacing);
}

void SystemBuilder::layStaff() {
    // The lines are the even steps 0 to 8, each box centred on its step.
    for (int line = 0; line < 5; ++line) {
        m_items.begin(EngravedKind::StaffLine);
        const qreal thickness = kStaffLine * m_space;
        m_items.box(QRectF(0, y(2 * line) - thickness / 2, m_end, thickness));
    }
}

void SystemBuilder::layClef() {
    const bool bass = m_layout.clef == Clef::Bass;
    const MusicGlyph glyph = bass ? MusicGlyph::BassClef : MusicGlyph::TrebleClef;
    m_items.begin(EngravedKind::Clef);
    // the clef's origin marks the line it names: G on the second line, F on the fourth
    const qreal indent = kClefIndent * m_space;
    // Taking off the outline's left bound puts the clef's visible edge, not its origin, at the
    // indent.
    m_items.glyph(glyph, QPointF(indent - m_items.bounds(glyph).left(), y(bass ? 6 : 2)));
    // placeColumns starts from here, so the clef is laid before spaceToFit. Unless the system is a
    // continuation, m_lyricsStart stays 0: the first syllable may reach under the clef but not
    // left of the staff.
    m_firstLeft = indent + m_items.bounds(glyph).width() + kAfterClef * m_space;
    if (m_system.continuation) {
        m_lyricsStart =
            m_items.textWidth(TextStyle::Lyric, QStringLiteral("…")) + kWordGap * m_space;
    }
}

// Draws a line on each even step beyond the staff as far as the note. Middle C in the treble clef,
// step -2, gets one; the D above it, step -1, gets none; step -5 gets those at -2 and -4. The
// entry of -1 keeps these lines out of noteEntries.
void SystemBuilder::layLedgerLines(const Column &c) {
    const qreal overhang = kLedgerOverhang * m_space;
    const qreal thickness = kLedgerLine * m_space;
    const auto line = [&](int step) {
        m_items.begin(EngravedKind::LedgerLine, -1, step);
        m_items.box(QRectF(c.headLeft() - overhang, y(step) - thickness / 2, c.head + 2 * overhang,
                           thickness));
    };
    for (int step = -2; step >= c.step; step -= 2)
        line(step);
    for (int step = 10; step <= c.step; step += 2)
        line(step);
}

void SystemBuilder::layStem(const Column &c) {
    if (c.note.written.quarters >= 4)
        return;
    const qreal width = kStem * m_space;
    const qreal length = kStemLength * m_space;
    const qreal from = y(c.step);
    const int entry = c.note.written.entry;
    m_items.begin(EngravedKind::Stem, entry, c.step);
    if (c.step < 4) { // up, on the head's right, to the middle line at least
        // At step -6 the head is at y = 7 spaces and a stem of 3.5 would end at 3.5; the middle
        // line at 2 is higher, so the stem grows to 5 spaces.
        const qreal tip = std::min(from - length, y(4));
        m_items.box(QRectF(c.headLeft() + c.head - width, tip, width, from - tip));
    } else {
        // Notes on the middle line or above have the stem down on the head's left. At step 12, y =
        // -2 spaces, the usual length would end at 1.5, so the stem runs on to the middle line at
        // 2.
        const qreal tip = std::max(from + length, y(4));
        m_items.box(QRectF(c.headLeft(), from, width, tip - from));
    }
}

void SystemBuilder::layAccent(const Column &c) {
    if (!c.note.written.accent)
        return;
    // above the staff, or above the note where it stands higher
    qreal top = std::min(0.0, y(c.step) - m_space / 2);
    // An upward stem can rise above the staff: at step 3 the head is at 2.5 spaces and the tip at
    // -1. The tip is worked out as in layStem, and the two must agree or the accent would touch
    // the stem.
    if (c.note.written.quarters < 4 && c.step < 4)
        top = std::min(top, std::min(y(c.step) - kStemLength * m_space, y(4)));
    const QRectF accent = m_items.bounds(MusicGlyph::Accent);
    m_items.begin(EngravedKind::Accent, c.note.written.entry, c.step);
    m_items.glyphAt(MusicGlyph::Accent, QPointF(c.centre() - accent.width() / 2,
                                                top - kAccentGap * m_space - accent.height()));
}

// Sharp, head, stem and accent are separate items carrying the same entry, by which noteEntries
// joins them into one box.
void SystemBuilder::layNote(const Column &c) {
    const int entry = c.note.written.entry;
    layLedgerLines(c);
    if (c.accidental > 0) {
        const QRectF sharp = m_items.bounds(MusicGlyph::Sharp);
        m_items.begin(EngravedKind::Accidental, entry, c.step);
        m_items.glyphAt(MusicGlyph::Sharp, QPointF(c.left, y(c.step) - sharp.height() / 2));
    }
    const QRectF head = m_items.bounds(c.glyph);
    m_items.begin(EngravedKind::Notehead, entry, c.step);
    m_items.glyphAt(c.glyph, QPointF(c.headLeft(), y(c.step) - head.height() / 2));
    layStem(c);
    layAccent(c);
}

void SystemBuilder::layRest(const Column &c) {
    const QRectF rest = m_items.bounds(c.glyph);
    // a whole rest hangs from the fourth line, a half rest sits on the third, a quarter rest
    // stands across the middle
    qreal top = y(4) - rest.height() / 2;
    if (c.glyph == MusicGlyph::WholeRest)
        top = y(6);
    else if (c.glyph == MusicGlyph::HalfRest)
        top = y(4) - rest.height();
    m_items.begin(EngravedKind::Rest, c.note.written.entry, 4);
    m_items.glyphAt(c.glyph, QPointF(c.headLeft(), top));
}

void SystemBuilder::layBarline() {
    const qreal thin = kThinBarline * m_space;
    const qreal top = y(8);
    const qreal height = y(0) - top;
    m_items.begin(EngravedKind::Barline);
    if (m_system.last) { // thin, then thick
        m_items.box(QRectF(m_barline, top, thin, height));
        // The thick line ends 0.16 + 0.4 + 0.5 = 1.06 spaces after m_barline, the same sum as
        // m_end in build(), so the staff and the barline end together.
        const qreal thick = m_barline + thin + kFinalBarlineGap * m_space;
        m_items.box(QRectF(thick, top, kThickBarline * m_space, height));
    } else if (m_system.endsLine) {
        m_items.box(QRectF(m_barline, top, thin, height));
    } else { // the poem line goes on in the next system: a dashed barline
        // four dashes and the three gaps between them fill the staff's four spaces
        const qreal dash = height / 7;
        for (int piece = 0; piece < 4; ++piece)
            m_items.box(QRectF(m_barline, top + 2 * piece * dash, thin, dash));
    }
}

void SystemBuilder::layHyphen(int entry, qreal from, qreal to, qreal baseline) {
    // placeColumns keeps 1.4 spaces between the syllables of a word, which leaves a hyphen of 0.7
    // at least 0.35 on either side.
    const qreal length = std::min(kHyphenLength * m_space, to - from);
    const qreal thickness = kHyphenThickness * m_space;
    const qreal height = baseline - m_items.measures(TextStyle::Lyric).xHeight / 2;
    m_items.begin(EngravedKind::Hyphen, entry);
    m_items.box(QRectF((from + to - length) / 2, height - thickness / 2, length, thickness));
}

void SystemBuilder::layLyrics(qreal below) {
    const TextMeasures lyric = m_items.measures(TextStyle::Lyric);
    // `below` is the lowest edge of the staff and notes, so one baseline clears them all.
    const qreal baseline = below + kLyricsGap * m_space + lyric.ascent;
    if (m_system.continuation) {
        m_items.begin(EngravedKind::Continuation);
        m_items.text(TextStyle::Lyric, QStringLiteral("…"), QPointF(0, baseline));
    }
    const Column *before = nullptr;
    // Columns that sing nothing are passed over, so a hyphen is centred in the whole gap between
    // two syllables even when a rest lies there.
    for (const Column &c : m_columns) {
        if (!c.sings())
            continue;
        const qreal left = c.centre() - c.syllable / 2;
        if (before && before->hyphenAfter)
            layHyphen(before->note.written.entry, before->centre() + before->syllable / 2, left,
                      baseline);
        m_items.begin(EngravedKind::Syllable, c.note.written.entry);
        m_items.text(TextStyle::Lyric, c.note.syllable.text, QPointF(left, baseline));
        before = &c;
    }
    if (before && before->hyphenAfter) { // the word goes on in the next system
        const qreal from = before->centre() + before->syllable / 2;
        layHyphen(before->note.written.entry, from,
                  from + (kHyphenLength + 2 * kHyphenGap) * m_space, baseline);
    }
}

void SystemBuilder::layMetronome(qreal above) {
    // Needs a metronome in the layout; build() checks for it before the call.
    const MetronomeMark &mark = *m_layout.metronome;
    const MusicGlyph glyph = headGlyph(mark.beatQuarters);
    const QRectF head = m_items.bounds(glyph);
    const qreal bottom = above - kMarkGap * m_space;
    const qreal x = m_firstLeft;
    // Written under index -1 instead of m_index, yet the items still come after build()'s
    // firstItem, so setBelow moves the mark with the system and counts its height.
    ItemWriter header(m_layout, -1);
    header.begin(EngravedKind::Metronome);
    header.glyphAt(glyph, QPointF(x, bottom - head.height()));
    if (mark.beatQuarters < 4) {
        const qreal width = kStem * m_space;
        header.box(QRectF(x + head.width() - width, bottom - head.height() / 2 - 3 * m_space, width,
                          3 * m_space));
    }
    header.text(TextStyle::Mark, QStringLiteral("= %1").arg(mark.perMinute),
                QPointF(x + head.width() + 0.5 * m_space, bottom));
    m_layout.metronomeLaid = true;
}

/// The items from `firstItem` (and their shapes from `firstShape`) moved down below the
/// systems before.
void SystemBuilder::setBelow(std::size_t firstItem, std::size_t firstShape) {
    QRectF box;
    for (std::size_t i = firstItem; i < m_layout.items.size(); ++i)
        box = box.united(m_layout.items[i].rect);
    const qreal gap = m_index == 0 ? 0 : kSystemGap * m_space;
    // Brings the highest edge of the system, not its staff, to the next free place: with nextTop
    // 200, a gap of 10 and a box top of -12, everything moves down by 222.
    const qreal dy = m_layout.nextTop + gap - box.top();
    for (std::size_t i = firstItem; i < m_layout.items.size(); ++i)
        m_layout.items[i].rect.translate(0, dy);
    for (std::size_t i = firstShape; i < m_layout.shapes.size(); ++i) {
        Shape &shape = m_layout.shapes[i];
        // Glyphs and texts are placed by `at`, boxes by `box`; moving both spares a test of the
        // kind.
        shape.at.ry() += dy;
        shape.box.translate(0, dy);
    }
    box.translate(0, dy);
    box.setLeft(0);
    box.setRight(std::max(box.right(), m_layout.options.lineWidth));
    // This also raises the index that the next SystemBuilder takes.
    m_layout.systemRects.push_back(box);
    m_layout.nextTop = box.bottom();
    m_layout.size = m_layout.size.expandedTo(QSizeF(box.right(), box.bottom()));
}

/// Each entry's box (its note and syllable) noted, in the order of the entries.
void SystemBuilder::noteEntries(std::size_t firstItem) {
    std::vector<std::pair<int, QRectF>> found;
    for (std::size_t i = firstItem; i < m_layout.items.size(); ++i) {
        const EngravedItem &item = m_layout.items[i];
        // Hyphens carry the entry of the syllable before them but are left out, so they do not
        // widen its box.
        if (item.entry >= 0 && item.kind != EngravedKind::Hyphen)
            found.emplace_back(item.entry, item.rect);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[entry, rect] : found) {
        auto &entries = m_layout.entries;
        // The sort has put the items of an entry side by side, so comparing with the last box is
        // enough: a head, a stem and a syllable of entry 7 end as one box for 7.
        if (!entries.empty() && entries.back().first == entry)
            entries.back().second = entries.back().second.united(rect);
        else
            entries.emplace_back(entry, rect);
    }
}

void SystemBuilder::build() {
    // Both counts are taken before anything is written; they mark where this system's items and
    // shapes begin for the steps below.
    const std::size_t firstItem = m_layout.items.size();
    const std::size_t firstShape = m_layout.shapes.size();
    m_layout.systemItems.push_back(firstItem);
    makeColumns();
    layClef();
    spaceToFit();
    m_end = m_barline + kThinBarline * m_space;
    if (m_system.last)
        m_end += (kFinalBarlineGap + kThickBarline) * m_space;
    // The staff waits for m_end, which is known only once the columns are spaced.
    layStaff();
    for (const Column &c : m_columns)
        c.rest() ? layRest(c) : layNote(c);
    layBarline();
    qreal top = 0;
    qreal below = y(0);
    // Measures how far the notes reach beyond the staff, before lyrics or mark exist. A low note
    // with ledger lines pushes the lyrics down, a high accent pushes the mark up.
    for (std::size_t i = firstItem; i < m_layout.items.size(); ++i) {
        top = std::min(top, m_layout.items[i].rect.top());
        below = std::max(below, m_layout.items[i].rect.bottom());
    }
    layLyrics(below);
    if (m_layout.metronome && !m_layout.metronomeLaid)
        layMetronome(top);
    // Comes before noteEntries, which copies the rectangles and would otherwise record them where
    // they stood before the move.
    setBelow(firstItem, firstShape);
    noteEntries(firstItem);
}

} // namespace

// Appends to `layout`, so systems must be laid from first to last: each takes its index and its
// top from what the earlier ones left, and the first one laid takes the metronome mark.
void laySystem(ScoreLayout &layout, const ScoreSystem &system) {
    SystemBuilder(layout, system).build();
}

} // namespace ruvo
