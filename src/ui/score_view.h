#pragma once
// The engraved score on screen: drawn with the painter's scale, so that it stays sharp at any
// zoom and on any screen; one note lit in a colour; a click on a note names its entry.

#include "engraving/engraved_score.h"

#include <QColor>
#include <QWidget>

namespace ruvo::ui {

class ScoreView : public QWidget {
    Q_OBJECT
public:
    /// The smallest and largest zoom; 1 draws a point of the score as a point of the screen.
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 8.0;
    /// One step of Ctrl++, Ctrl+- and of a notch of Ctrl+wheel.
    static constexpr double kZoomStep = 1.25;

    explicit ScoreView(QWidget *parent = nullptr);

    /// Shows `score`; the lit note stays lit when the new score writes its entry.
    void setScore(EngravedScore score);
    const EngravedScore &score() const { return m_score; }

    double zoom() const { return m_zoom; }
    /// Clamped to kMinZoom..kMaxZoom.
    void setZoom(double zoom);
    void zoomIn() { setZoom(m_zoom * kZoomStep); }
    void zoomOut() { setZoom(m_zoom / kZoomStep); }

    /// Draws the note and syllable of `entry` in `colour`; -1 lights none. Only the two notes
    /// whose colour changes are drawn again.
    void setLit(int entry, const QColor &colour);
    int litEntry() const { return m_litEntry; }
    const QColor &litColour() const { return m_litColour; }

    /// Where the note and syllable of `entry` lie in this widget; empty when not written.
    QRect entryRectOnScreen(int entry) const;
    /// Where `points` of the score (at zoom 1) lie in this widget.
    QRectF toScreen(const QRectF &points) const;
    /// Pixels of the widget per point of the score.
    double scale() const;

Q_SIGNALS:
    /// The user clicked the note, rest or syllable of `entry`.
    void entryClicked(int entry);
    /// A paint has put the lit note on the screen (its pixels are in the widget's picture).
    void litNotePainted(int entry);
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void updateSize();
    void updateEntry(int entry);

    EngravedScore m_score;
    double m_zoom = 1.0;
    int m_litEntry = -1;
    QColor m_litColour;
};

} // namespace ruvo::ui
