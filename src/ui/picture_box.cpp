/*
 * Draws circles given in twips into a QImage and paints that image inside a QFrame. A drawing
 * changes the image and asks for an update; the paint event only copies the image out, so the
 * circles themselves are not remembered. Erasing refills the image with the background, and a new
 * background, inner size or button-face palette goes through it.
 */
#include "ui/picture_box.h"

#include "ui/twips.h"

#include <QEvent>
#include <QPainter>

namespace ruvo::ui {

PictureBox::PictureBox(int widthTwips, int heightTwips, double logicalDpi, QWidget *parent)
    : QFrame(parent), m_widthTwips(widthTwips), m_heightTwips(heightTwips),
      m_logicalDpi(logicalDpi) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    resize(twipsToPixels(widthTwips, logicalDpi), twipsToPixels(heightTwips, logicalDpi));
    // A hidden widget gets its resize event only when shown; making the image here lets circles be
    // drawn before that.
    eraseImage();
}

QColor colourOf(ColourValue colour, const QPalette &palette) {
    if (colour == kButtonFaceColour || colour < 0)
        return palette.color(QPalette::Button);
    // Red is the lowest byte: 0x0080FF gives red 255, green 128, blue 0.
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

QColor PictureBox::resolve(ColourValue colour) const {
    return colourOf(colour, palette());
}

void PictureBox::clear() {
    eraseImage();
}

void PictureBox::setFillSolid() {
    m_fillSolid = true;
}

void PictureBox::setFillColour(ColourValue colour) {
    m_fillColour = colour;
}

void PictureBox::setBackColour(ColourValue colour) {
    m_backColour = colour;
    eraseImage();
}

void PictureBox::drawCircle(int xTwips, int yTwips, int radiusTwips) {
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The image covers the inside of the frame, where twips count from.
    const double scale = m_logicalDpi / 1440.0;
    painter.scale(scale, scale);
    QPen pen(palette().color(QPalette::WindowText));
    // A cosmetic pen ignores the scale; otherwise the outline would shrink with it (at 96 dpi, 15
    // twips make one pixel).
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(m_fillSolid ? QBrush(resolve(m_fillColour)) : Qt::NoBrush);
    painter.drawEllipse(QPointF(xTwips, yTwips), radiusTwips, radiusTwips);
    painter.end();
    update();
}

void PictureBox::eraseImage() {
    // At least 1 × 1, since a painter cannot open on a null image.
    const QSize size = contentsRect().size().expandedTo(QSize(1, 1));
    if (m_image.size() != size)
        m_image = QImage(size, QImage::Format_RGB32);
    m_image.fill(resolve(m_backColour));
    update();
}

void PictureBox::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.drawImage(contentsRect().topLeft(), m_image);
    // QFrame opens its own painter on this widget, so this one must end first.
    painter.end();
    QFrame::paintEvent(event);
}

void PictureBox::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    // The layout is fixed; a new size only happens while the window is built.
    if (m_image.size() != contentsRect().size())
        eraseImage();
}

void PictureBox::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    // The button-face background follows the palette.
    if (event->type() == QEvent::PaletteChange && m_backColour == kButtonFaceColour)
        eraseImage();
}

} // namespace ruvo::ui
