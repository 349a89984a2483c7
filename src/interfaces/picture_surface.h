#pragma once
// What the melody run draws on: a picture area with coordinates in twips (origin at the top
// left, y growing downwards).

#include "interfaces/colour_value.h"

namespace ruvo {

class PictureSurface {
public:
    virtual ~PictureSurface() = default;

    /// Erases everything to the background colour.
    virtual void clear() = 0;
    virtual void setFillSolid() = 0;
    virtual void setFillColour(ColourValue colour) = 0;
    virtual void setBackColour(ColourValue colour) = 0;
    /// Outer size in twips.
    virtual int widthTwips() const = 0;
    virtual int heightTwips() const = 0;
    /// A circle outlined in the foreground colour and filled with the fill colour.
    virtual void drawCircle(int xTwips, int yTwips, int radiusTwips) = 0;
};

} // namespace ruvo
