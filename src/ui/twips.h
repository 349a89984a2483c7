#pragma once
// Window geometry is laid out in twips (1440 to the inch); 15 twips make a pixel at 96 dpi,
// and the pixel size follows the screen's logical dpi.

#include <QRect>
#include <QString>

namespace ruvo::ui {

/// Pixels of `twips` at `logicalDpi` (96 gives twips / 15), rounded to the nearest pixel.
int twipsToPixels(int twips, double logicalDpi = 96.0);

/// A rectangle given as left, top, width, height in twips.
QRect twipsRect(int left, int top, int width, int height, double logicalDpi = 96.0);

/// Names `widget` and places it at left, top, width, height in twips; returns it.
template <typename W>
W *placeInTwips(W *widget, const QString &name, int left, int top, int width, int height,
                double logicalDpi) {
    widget->setObjectName(name);
    widget->setGeometry(twipsRect(left, top, width, height, logicalDpi));
    return widget;
}

} // namespace ruvo::ui
