// The picture box: drawing in twips into a backing image that survives repaints.
#include "ui/picture_box.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using ruvo::kButtonFaceColour;
using ruvo::ui::PictureBox;

namespace {

// The comparison is exact, so a pixel of a nearly equal shade does not count. Each match adds 1,
// as true converts to 1.
int countPixels(const QImage &image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

} // namespace

TEST(PictureBox, ColourValuesAreRedPlusGreenTimes256PlusBlueTimes65536) {
    PictureBox box(5415, 1215, 96);
    // Red is the lowest byte, the reverse of the usual RRGGBB order: 0x123456 gives red 0x56,
    // green 0x34 and blue 0x12.
    const std::pair<ruvo::ColourValue, QColor> cases[] = {
        {0x0000FF, QColor(255, 0, 0)}, {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)}, {0x123456, QColor(0x56, 0x34, 0x12)},
        {0, QColor(0, 0, 0)},          {0xFFFFFF, QColor(255, 255, 255)},
    };
    for (const auto &[value, colour] : cases)
        EXPECT_EQ(box.resolve(value), colour) << value;
    // The button face is no mix of three bytes but a marker looked up in the widget's palette.
    EXPECT_EQ(box.resolve(kButtonFaceColour), box.palette().color(QPalette::Button));
}

TEST(PictureBox, StartsOnButtonFaceAndReportsItsSizeInTwips) {
    PictureBox box(5415, 1215, 96);
    EXPECT_EQ(box.widthTwips(), 5415);
    EXPECT_EQ(box.heightTwips(), 1215);
    // An inch has 1440 twips, so at 96 dots per inch a pixel is 15 twips: 5415 / 15 = 361 and 1215
    // / 15 = 81.
    EXPECT_EQ(box.size(), QSize(361, 81));
    EXPECT_EQ(box.backColour(), kButtonFaceColour);
    const QImage &image = box.image();
    EXPECT_EQ(countPixels(image, box.palette().color(QPalette::Button)),
              image.width() * image.height());
}

TEST(PictureBox, SolidCirclesAreFilledAndOutlinedOthersOnlyOutlined) {
    PictureBox box(5415, 1215, 96);
    box.setBackColour(0xFFFFFF);
    const QColor white(255, 255, 255);
    box.drawCircle(1500, 600, 300); // unfilled: the fill style starts transparent
    EXPECT_EQ(box.image().pixelColor(100, 40), white) << "centre of 1500, 600 in pixels";
    // The radius of 300 twips is 20 pixels, so the outline crosses the centre's row at x = 120.
    EXPECT_NE(box.image().pixelColor(100 + 20, 40), white) << "its outline at 20 pixels";

    box.setFillSolid();
    box.setFillColour(0x0000FF);
    // The centre is at 200, 40 in pixels, 100 away from the first circle, so the two do not
    // overlap.
    box.drawCircle(3000, 600, 300);
    EXPECT_EQ(box.image().pixelColor(200, 40), QColor(255, 0, 0));

    box.clear();
    EXPECT_EQ(countPixels(box.image(), white), box.image().width() * box.image().height());
    EXPECT_EQ(box.fillColour(), 0x0000FF) << "clearing keeps the fill";
    EXPECT_TRUE(box.fillSolid());
}

TEST(PictureBox, TwipsScaleWithTheScreenDensity) {
    PictureBox box(5415, 1215, 192);
    // At 192 dots per inch a pixel is 7.5 twips: 5415 / 7.5 = 722 and 1215 / 7.5 = 162.
    EXPECT_EQ(box.size(), QSize(722, 162));
    box.setBackColour(0xFFFFFF);
    box.setFillSolid();
    box.setFillColour(0x00FF00);
    box.drawCircle(720, 600, 60); // centre at 96, 80 pixels
    EXPECT_EQ(box.image().pixelColor(96, 80), QColor(0, 255, 0));
    // The same centre would fall here at 15 twips per pixel, so white shows that drawing, not only
    // the size, uses the density.
    EXPECT_EQ(box.image().pixelColor(48, 40), QColor(255, 255, 255));
}

TEST(PictureBox, CirclesOutsideThePictureAreCutNotFailing) {
    PictureBox box(5415, 1215, 96);
    box.setBackColour(0xFFFFFF);
    box.setFillSolid();
    box.setFillColour(0);
    // This circle ends 70 twips above the top edge; the next is centred on the last pixel column,
    // 5400 / 15 = 360, and loses its right part.
    box.drawCircle(0, -100, 30);
    box.drawCircle(5400, 1020, 30);
    box.drawCircle(100000, 100000, 30);
    box.drawCircle(0, 0, 30);
    EXPECT_EQ(box.image().pixelColor(0, 0), QColor(0, 0, 0)) << "a quarter shows at the origin";
}

TEST(PictureBox, DrawingSurvivesBeingCoveredAndShownAgain) {
    QWidget window;
    window.resize(400, 100);
    auto *box = new PictureBox(5415, 1215, 96, &window);
    box->setPersistent(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->setBackColour(0xFFFFFF);
    box->setFillSolid();
    box->setFillColour(0x0000FF);
    box->drawCircle(1500, 600, 300);
    window.hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shown = box->grab().toImage();
    // The grab includes the widget's frame, while drawing coordinates start inside it.
    const QPoint centre = box->contentsRect().topLeft() + QPoint(100, 40);
    EXPECT_EQ(shown.pixelColor(centre), QColor(255, 0, 0));
    EXPECT_TRUE(box->persistent());
}

TEST(PictureBox, ButtonFaceFollowsThePalette) {
    PictureBox box(5415, 1215, 96);
    QPalette palette = box.palette();
    palette.setColor(QPalette::Button, QColor(10, 20, 30));
    box.setPalette(palette);
    EXPECT_EQ(box.image().pixelColor(5, 5), QColor(10, 20, 30));
    // A plain colour must not change with the palette, unlike the button face above.
    box.setBackColour(0x0000FF);
    box.setPalette(QPalette());
    EXPECT_EQ(box.image().pixelColor(5, 5), QColor(255, 0, 0));
}
