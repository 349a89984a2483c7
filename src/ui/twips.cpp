/*
 * Converts twips to whole pixels, each number of a rectangle on its own.
 */
#include "ui/twips.h"

#include <cmath>

namespace ruvo::ui {

int twipsToPixels(int twips, double logicalDpi) {
    // 100 twips at 96 dpi are 6.67, so 7 pixels.
    return static_cast<int>(std::lround(twips * logicalDpi / 1440.0));
}

QRect twipsRect(int left, int top, int width, int height, double logicalDpi) {
    return {twipsToPixels(left, logicalDpi), twipsToPixels(top, logicalDpi),
            twipsToPixels(width, logicalDpi), twipsToPixels(height, logicalDpi)};
}

} // namespace ruvo::ui
