#pragma once
// What the melody run draws on: a picture area with coordinates in twips (origin at the top
// left, y growing downwards).

#include "notation/vowel_table.h"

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

/// A surface that only remembers what was asked of it, for runs without a window.
class HeadlessPicture final : public PictureSurface {
public:
    HeadlessPicture(int widthTwips = 5415, int heightTwips = 1215)
        : m_width(widthTwips), m_height(heightTwips) {}

    void clear() override { ++clears; circlesSinceClear = 0; }
    void setFillSolid() override { fillSolid = true; }
    void setFillColour(ColourValue colour) override { fillColour = colour; }
    void setBackColour(ColourValue colour) override { backColour = colour; }
    int widthTwips() const override { return m_width; }
    int heightTwips() const override { return m_height; }
    void drawCircle(int x, int y, int) override {
        lastX = x;
        lastY = y;
        ++circlesSinceClear;
    }

    int clears = 0;
    int circlesSinceClear = 0;
    bool fillSolid = false;
    ColourValue fillColour = 0;
    ColourValue backColour = kButtonFaceColour;
    int lastX = 0;
    int lastY = 0;

private:
    int m_width;
    int m_height;
};

} // namespace ruvo
