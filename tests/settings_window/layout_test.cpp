// The settings window's layout: places and sizes in twips at two screen densities, captions,
// the fixed dialog frame, and the controls kept out of sight.
#include "settings_window_fixture.h"
#include "ui/caption_fit.h"
#include "ui/twips.h"

#include <QGroupBox>
#include <QScreen>

using ruvo::testing::SettingsWindowTest;
using ruvo::ui::twipsRect;

namespace {

// Position and size are in twips, 1440 to the inch, and relative to the container, not to the
// window. The name is a QString because the row controls' names are put together at run time.
struct Placement {
    QString name;
    const char *container;
    int left, top, width, height;
};

// The expected layout, fixed controls first and then the ten rows. Text1 and Combo4 share one
// rectangle on purpose of the layout: Combo4 is kept invisible, so the two never show together.
std::vector<Placement> placements() {
    std::vector<Placement> list{
        {"Frame3", "Form2", 120, 0, 5655, 5055},
        {"Frame1", "Frame3", 120, 120, 5415, 1935},
        {"Label1", "Frame1", 120, 240, 855, 255},
        {"Combo1", "Frame1", 120, 480, 1215, 315},
        {"Label2", "Frame1", 1440, 240, 975, 255},
        {"Combo2", "Frame1", 1440, 480, 1215, 315},
        {"Label3", "Frame1", 2760, 240, 855, 255},
        {"Combo3", "Frame1", 2760, 480, 1215, 315},
        {"Label4", "Frame1", 120, 840, 1095, 255},
        {"Text1", "Frame1", 120, 1080, 1215, 315},
        {"Combo4", "Frame1", 120, 1080, 1215, 315},
        {"Label6", "Frame1", 1440, 840, 1095, 255},
        {"Label5", "Frame1", 1440, 1080, 1215, 315},
        {"Label12", "Frame1", 2760, 840, 1335, 255},
        {"Label7", "Frame1", 2760, 1080, 1215, 315},
        {"Label13", "Frame1", 4080, 840, 1095, 255},
        {"Label11", "Frame1", 4080, 1080, 1215, 315},
        {"Command1", "Frame1", 3360, 1440, 1875, 315},
        {"Option1", "Frame1", 120, 1560, 1335, 195},
        {"Option2", "Frame1", 1680, 1560, 1215, 195},
        {"Frame2", "Frame3", 120, 2040, 5415, 2895},
        {"Label10", "Frame2", 3360, 240, 1815, 255},
        {"Combo5", "Frame2", 4230, 480, 855, 315},
        {"Command2", "Frame2", 3360, 1680, 1875, 315},
        {"Command3", "Frame2", 3360, 2040, 1875, 315},
        {"Command4", "Frame2", 3360, 2400, 1875, 315},
    };
    for (int i = 0; i < 10; ++i) {
        const QString n = QString::number(i);
        // Rows are 240 twips apart. Row 9 starts at 360 + 2160 = 2520, and its 285-high text boxes
        // end at 2805, inside Frame2's height of 2895.
        const int top = 360 + 240 * i;
        list.push_back({"Label8_" + n, "Frame2", 120, top, 255, 255});
        list.push_back({"Text2_" + n, "Frame2", 360, top, 615, 285});
        list.push_back({"Label9_" + n, "Frame2", 1320, top, 255, 255});
        list.push_back({"Text3_" + n, "Frame2", 1560, top, 615, 285});
        list.push_back({"Picture1_" + n, "Frame2", 2520, top, 255, 255});
    }
    return list;
}

const std::pair<const char *, const char *> kCaptions[] = {
    {"Frame1", "Принятые обозначения"},
    {"Frame2", "Соответствие звука ноте и цвету"},
    {"Label1", "Нота:"},
    {"Label2", "Октава:"},
    {"Label3", "Длина:"},
    {"Label4", "Обозначение:"},
    {"Label6", "Частота (Гц):"},
    {"Label12", "Номер midi:"},
    {"Label13", "Midi-нота:"},
    {"Label10", "Переход на др. строку:"},
    {"Command1", "Проиграть ноту"},
    {"Option1", "играть Beep"},
    {"Option2", "играть Midi"},
    {"Command2", "Очистить все"},
    {"Command3", "Нач. настройки"},
    {"Command4", "Сохранить изм."},
    {"Command6", "Command6"},
};

// A group box keeps its caption in title(), so it is handled here; other widgets go to the window
// code's own function of the same name.
QString captionOf(QWidget *w) {
    if (auto *box = qobject_cast<QGroupBox *>(w))
        return box->title();
    return ruvo::ui::captionOf(w);
}

// The parameter is the screen density in dots per inch.
class SettingsLayoutTest : public SettingsWindowTest,
                           public ::testing::WithParamInterface<double> {};

} // namespace

TEST_P(SettingsLayoutTest, PlacesEveryControlWhereTheLayoutSays) {
    const double dpi = GetParam();
    // Builds its own window instead of using form(), because the density has to be passed in at
    // construction.
    ruvo::ui::Form2 window(ruvo::ui::Form2Context{*store, midiFactory, services, {}, dpi});
    // The height of 5130 twips is 342 pixels at 96 dpi and 513 at 144.
    EXPECT_EQ(window.size(),
              QSize(ruvo::ui::twipsToPixels(5865, dpi), ruvo::ui::twipsToPixels(5130, dpi)));
    for (const Placement &p : placements()) {
        SCOPED_TRACE(p.name.toStdString());
        auto *w = window.findChild<QWidget *>(p.name);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->parentWidget(), nullptr);
        // Geometry is relative to the parent, so the numbers below mean something only once the
        // parent is known to be the right one.
        EXPECT_EQ(w->parentWidget()->objectName(), QLatin1String(p.container));
        EXPECT_EQ(w->geometry(), twipsRect(p.left, p.top, p.width, p.height, dpi));
    }
}

// One pixel is 15 twips at 96 dpi and 10 at 144. A height of 255 twips is exactly 17 pixels at the
// first but 25.5 at the second, which brings rounding into play.
INSTANTIATE_TEST_SUITE_P(Densities, SettingsLayoutTest, ::testing::Values(96.0, 144.0));

TEST_F(SettingsWindowTest, CaptionsFitAndTheFrameIsAFixedDialog) {
    ruvo::ui::Form2 &window = form();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Настройки"));
    for (const auto &[name, caption] : kCaptions) {
        SCOPED_TRACE(name);
        auto *w = window.findChild<QWidget *>(QLatin1String(name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(captionOf(w), QString::fromUtf8(caption));
        // Group boxes are left out of the fit check; only their text is compared.
        if (!qobject_cast<QGroupBox *>(w))
            EXPECT_TRUE(ruvo::ui::captionFits(w, captionOf(w)));
    }
    EXPECT_EQ(captionOf(window.findChild<QWidget *>(QStringLiteral("Frame3"))), QString());

    const Qt::WindowFlags flags = window.windowFlags();
    // Qt keeps the window type and the button hints in the same flags, so the type has to be
    // masked out before it is compared.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes are what stops the user from resizing the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowIcon().isNull());
    // The distance is the sum of the horizontal and vertical offsets. Two pixels of slack allow
    // for centres that fall between pixels when sizes are odd.
    if (const QScreen *s = window.screen())
        EXPECT_LE((window.geometry().center() - s->availableGeometry().center()).manhattanLength(),
                  2);

    // White output boxes with a border, the code and the row boxes centred.
    for (const char *name : {"Label5", "Label7", "Label11"}) {
        auto *label = child<QLabel>(name);
        EXPECT_EQ(label->alignment(), Qt::AlignCenter) << name;
        EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::white)) << name;
        EXPECT_EQ(label->frameShape(), QFrame::Box) << name;
    }
    EXPECT_EQ(child<QLineEdit>("Text1")->alignment(), Qt::AlignCenter);
    // Row 4 stands in for the other rows here and in the next check.
    EXPECT_EQ(row<QLineEdit>("Text2", 4)->alignment(), Qt::AlignCenter);
    EXPECT_EQ(row<QLineEdit>("Text3", 4)->alignment(), Qt::AlignCenter);
}

TEST_F(SettingsWindowTest, HiddenControlsLieOutsideTheClientAreaAndStillWork) {
    instance().showWindow();
    ruvo::ui::Form2 &window = form();
    // The visibility checks below need a window that is really shown, not just constructed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect client = window.rect();
    auto *cboDev = child<QComboBox>("Cbo_Dev");
    auto *command6 = child<QPushButton>("Command6");
    // The client area is 391 by 342 pixels at 96 dpi. This box starts at 5280 twips, 352 pixels
    // down, and so lies below it; Command6 starts 608 pixels across and 344 down.
    EXPECT_EQ(cboDev->geometry(), twipsRect(120, 5280, 1215, 315, 96));
    EXPECT_EQ(command6->geometry(), twipsRect(9120, 5160, 1095, 375, 96));
    EXPECT_FALSE(client.intersects(cboDev->geometry()));
    EXPECT_FALSE(client.intersects(command6->geometry()));
    // isVisible() tells whether a widget is shown, not whether it can be seen, so it is true for a
    // control placed outside the window.
    EXPECT_TRUE(command6->isVisible());
    // out of sight, out of reach of the keyboard
    EXPECT_EQ(command6->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(cboDev->focusPolicy(), Qt::NoFocus);
    // Combo4 is hidden in the other way, by its visibility, yet it still holds a current entry.
    EXPECT_FALSE(child<QComboBox>("Combo4")->isVisible());
    EXPECT_EQ(child<QComboBox>("Combo4")->currentText(), QStringLiteral("C"));

    // The colour boxes paint their colour; button-face comes from the palette.
    click("Command2");
    auto *picture = row<ruvo::ui::PictureBox>("Picture1", 0);
    EXPECT_EQ(picture->image().pixelColor(1, 1), window.palette().color(QPalette::Button));
    click("Command3");
    // Row 0's default colour is 255 and must paint as pure red, so red sits in the lowest byte of
    // a colour value. Reading it in the usual RGB order would give blue.
    EXPECT_EQ(picture->image().pixelColor(1, 1), QColor(255, 0, 0));
    // Saves a picture of the window when the variable names a file; no check depends on it.
    if (const char *out = std::getenv("RUVO_SETTINGS_SCREENSHOT"))
        window.grab().save(QString::fromLocal8Bit(out));
}
