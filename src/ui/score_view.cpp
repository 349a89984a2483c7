/*
 * Shows an engraved score as a widget whose fixed size follows the score and the zoom. Painting,
 * hit testing and the rectangles of entries share one mapping: a point of the score gets the
 * margin added and is then multiplied by scale(). A change to one of them must be made in the
 * others, or clicks and repaints miss the notes.
 */
#include "ui/score_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace ruvo::ui {

namespace {

/// The white paper around the engraving, in points.
constexpr double kMargin = 18.0;
/// What a lit note may stick out of its box by (the stroke of its outline), in pixels.
constexpr int kLitBleed = 2;

} // namespace

ScoreView::ScoreView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ScoreView"));
    // Qt no longer clears the background, so paintEvent must fill the whole exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    // The view never takes the focus: lighting a note while the poem is typed in leaves the
    // keys with the poem.
    setFocusPolicy(Qt::NoFocus);
    updateSize();
}

void ScoreView::setScore(EngravedScore score) {
    m_score = std::move(score);
    updateSize();
    // A new score of the same size causes no resize, so the repaint is asked for here.
    update();
}

double ScoreView::scale() const {
    // A point is 1/72 inch: at 96 dpi and zoom 1 the scale is 4/3, and the 18-point margin takes
    // 24 pixels.
    return m_zoom * logicalDpiX() / 72.0;
}

void ScoreView::setZoom(double zoom) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Compared after clamping, so zooming on at a limit neither repaints nor emits zoomChanged.
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    updateSize();
    update();
    Q_EMIT zoomChanged(m_zoom);
}

void ScoreView::updateSize() {
    const QSizeF points = m_score.size() + QSizeF(2 * kMargin, 2 * kMargin);
    // toSize() rounds to the nearest pixel; the extra one keeps a fraction rounded down from being
    // cut off.
    setFixedSize((points * scale()).toSize() + QSize(1, 1));
}

QRectF ScoreView::toScreen(const QRectF &points) const {
    const double s = scale();
    return {(points.topLeft() + QPointF(kMargin, kMargin)) * s, points.size() * s};
}

QRect ScoreView::entryRectOnScreen(int entry) const {
    const QRectF box = m_score.entryRect(entry);
    if (box.isEmpty())
        return {};
    return toScreen(box).toAlignedRect().adjusted(-kLitBleed, -kLitBleed, kLitBleed, kLitBleed);
}

void ScoreView::updateEntry(int entry) {
    const QRect box = entryRectOnScreen(entry);
    if (!box.isEmpty())
        update(box);
}

void ScoreView::setLit(int entry, const QColor &colour) {
    if (entry == m_litEntry && colour == m_litColour)
        return;
    // The old entry's area is marked before the members change and the new one's after, so both
    // get repainted.
    updateEntry(m_litEntry);
    m_litEntry = entry;
    m_litColour = colour;
    updateEntry(m_litEntry);
}

void ScoreView::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double s = scale();
    painter.scale(s, s);
    painter.translate(kMargin, kMargin);
    // The exposed area is taken back to score points, the units the score paints in.
    const QRectF exposed = painter.transform().inverted().mapRect(QRectF(event->rect()));
    m_score.paint(painter, exposed, m_litEntry, m_litColour);
    painter.end();
    if (m_litEntry >= 0 && event->rect().intersects(entryRectOnScreen(m_litEntry)))
        Q_EMIT litNotePainted(m_litEntry);
}

void ScoreView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The inverse of toScreen: divide by the scale first, then take off the margin.
    const QPointF at = event->position() / scale() - QPointF(kMargin, kMargin);
    const int entry = m_score.entryAt(at);
    if (entry >= 0)
        Q_EMIT entryClicked(entry);
}

void ScoreView::wheelEvent(QWheelEvent *event) {
    if (!(event->modifiers() & Qt::ControlModifier))
        return QWidget::wheelEvent(event); // the scroll area scrolls
    // A notch is 120 units; only the sign counts below, so 240 in one event is still one step.
    const int notches = event->angleDelta().y() / 120;
    if (notches > 0)
        zoomIn();
    else if (notches < 0)
        zoomOut();
    event->accept();
}

} // namespace ruvo::ui
