#pragma once
// A picture area whose drawing lives in a backing image: it repaints itself when it has been
// covered, and clearing empties it. Coordinates and sizes are in twips.

#include "notation/vowel_table.h"

#include <QColor>
#include <QFrame>
#include <QImage>

namespace ruvo::ui {

/// The colour `colour` stands for; button-face is `palette`'s.
QColor colourOf(ColourValue colour, const QPalette &palette);

class PictureBox : public QFrame {
    Q_OBJECT
public:
    /// A picture of `widthTwips` × `heightTwips` at `logicalDpi` (its outer size).
    PictureBox(int widthTwips, int heightTwips, double logicalDpi, QWidget *parent = nullptr);

    /// Erases everything to the background colour.
    void clear();
    /// Circles are filled with the fill colour from now on (they start unfilled).
    void setFillSolid();
    void setFillColour(ColourValue colour);
    /// A new background colour erases the picture to it.
    void setBackColour(ColourValue colour);
    ColourValue backColour() const { return m_backColour; }
    ColourValue fillColour() const { return m_fillColour; }
    bool fillSolid() const { return m_fillSolid; }

    /// Outer size in twips, as laid out.
    int widthTwips() const { return m_widthTwips; }
    int heightTwips() const { return m_heightTwips; }

    /// A circle with centre and radius in twips, outlined in the foreground colour and filled
    /// with the fill colour when the fill style is solid. Parts outside the picture are cut.
    void drawCircle(int xTwips, int yTwips, int radiusTwips);

    /// Whether drawings stay after the window has been covered. The backing image always
    /// holds them; the flag is what the window's load sets.
    void setPersistent(bool persistent) { m_persistent = persistent; }
    bool persistent() const { return m_persistent; }

    /// What the picture shows now.
    const QImage &image() const { return m_image; }

    /// The colour a colour value stands for here: button-face comes from the palette.
    QColor resolve(ColourValue colour) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void eraseImage();

    int m_widthTwips;
    int m_heightTwips;
    double m_logicalDpi;
    QImage m_image;
    ColourValue m_backColour = kButtonFaceColour;
    ColourValue m_fillColour = 0;
    bool m_fillSolid = false;
    bool m_persistent = false;
};

} // namespace ruvo::ui
