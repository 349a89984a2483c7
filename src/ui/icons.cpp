#include "ui/icons.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace ruvo::ui {

namespace {

/// A quaver: a filled head, a stem and a flag, in a square of `size` pixels.
void drawNote(QPainter &painter, int size) {
    // At 16 pixels the factor is 0.25, so the stem, 4 units wide, becomes one pixel.
    const double s = size / 64.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The shift and tilt apply to the head alone; without the restore the stem and flag would be
    // tilted too.
    painter.save();
    painter.translate(24 * s, 46 * s);
    painter.rotate(-20);
    painter.drawEllipse(QPointF(0, 0), 10 * s, 7 * s);
    painter.restore();
    painter.drawRect(QRectF(31 * s, 12 * s, 4 * s, 34 * s));
    // Runs from the stem's top right to the tip at (46, 34) and back to the stem lower down;
    // filling closes the outline.
    QPainterPath flag;
    flag.moveTo(35 * s, 12 * s);
    flag.cubicTo(40 * s, 20 * s, 50 * s, 22 * s, 46 * s, 34 * s);
    flag.cubicTo(46 * s, 26 * s, 40 * s, 24 * s, 35 * s, 22 * s);
    painter.drawPath(flag);
}

QPixmap mainPixmap(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined, so it is cleared; the area outside the rounded corners
    // stays transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size, size);
    gradient.setColorAt(0.0, QColor(0xD0, 0x30, 0x30));
    gradient.setColorAt(0.5, QColor(0xE0, 0xA0, 0x20));
    gradient.setColorAt(1.0, QColor(0x30, 0x60, 0xC0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    drawNote(painter, size);
    return pixmap;
}

QPixmap aboutPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x60, 0xC0));
    painter.drawEllipse(QRectF(0, 0, size, size));
    painter.setBrush(Qt::white);
    const double s = size / 64.0;
    // The dot ends at 22 and the bar starts at 27, both centred on 32, which leaves a gap of 5
    // units.
    painter.drawEllipse(QPointF(32 * s, 17 * s), 5 * s, 5 * s);
    painter.drawRoundedRect(QRectF(27 * s, 27 * s, 10 * s, 26 * s), 3 * s, 3 * s);
    return pixmap;
}

/// The pixmaps of `draw` at the sizes asked for, each drawn once; a mode other than Normal
/// (a disabled icon, for one) as the style makes it from the normal pixmap.
class DrawnIconEngine final : public QIconEngine {
public:
    explicit DrawnIconEngine(QPixmap (*draw)(int)) : m_draw(draw) {}

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override {
        const int side = std::max(1, std::min(size.width(), size.height()));
        QPixmap &drawn = m_drawn[side];
        if (drawn.isNull())
            drawn = m_draw(side);
        if (mode == QIcon::Normal || !QApplication::style())
            return drawn;
        QStyleOption option;
        return QApplication::style()->generatedIconPixmap(mode, drawn, &option);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QIconEngine *clone() const override { return new DrawnIconEngine(m_draw); }
    /// Drawn at every size: no size is listed (a window system then asks for those it takes
    /// from a scalable icon), and the icon is never null.
    bool isNull() override { return false; }

private:
    QPixmap (*m_draw)(int);
    QHash<int, QPixmap> m_drawn;
};

QIcon iconOf(QPixmap (*draw)(int)) {
    return QIcon(new DrawnIconEngine(draw));
}

} // namespace

QIcon mainWindowIcon() {
    return iconOf(mainPixmap);
}
QIcon aboutWindowIcon() {
    return iconOf(aboutPixmap);
}

} // namespace ruvo::ui
