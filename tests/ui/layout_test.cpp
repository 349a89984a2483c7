// The main window's layout: places and sizes in twips at two screen densities, captions that
// fit, the window's frame, and the controls kept out of sight.
#include "ui/caption_fit.h"
#include "ui/translations.h"
#include "ui/twips.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTranslator>

using ruvo::testing::MainWindowTest;
using ruvo::ui::twipsRect;

namespace {

// One control's expected place. Left and top count from the container's own corner, as
// QWidget::geometry() does, and the four numbers are twips, 1440 to the inch. A control moved to
// another container therefore needs new numbers even when it stays put on the screen.
struct Placement {
    const char *name;
    const char *container;
    int left, top, width, height;
};

// The client area is 6105 by 7185 twips, so the last five rows lie beyond its right or bottom
// edge: Text5 starts at 6480 across, Text4 at 7680 down. HiddenControlsWorkOutOfSight relies on
// that. Text2 overlaps Frame2 and is kept from view by its visibility instead.
const Placement kPlacements[] = {
    {"Frame1", "ClientArea", 120, 0, 5895, 7095},
    {"Frame2", "Frame1", 120, 120, 5655, 2655},
    {"Text1", "Frame2", 120, 240, 4095, 1815},
    {"List1", "Frame2", 4320, 240, 1215, 1815},
    {"Command3", "Frame2", 1560, 2160, 1875, 315},
    {"Command1", "Frame2", 3600, 2160, 1875, 315},
    {"Text2", "Frame2", 5160, -120, 4935, 975},
    {"Frame5", "Frame1", 120, 2760, 5655, 1095},
    {"Option1", "Frame5", 120, 360, 1335, 195},
    {"Option2", "Frame5", 120, 720, 1215, 195},
    {"Command2", "Frame5", 1560, 240, 1875, 315},
    {"Command5", "Frame5", 3600, 240, 1875, 315},
    {"Combo1", "Frame5", 1560, 720, 1815, 315},
    {"Label1", "Frame5", 3600, 720, 495, 255},
    {"HScroll1", "Frame5", 4200, 720, 1095, 255},
    {"Text3", "Frame5", 4440, 720, 615, 285},
    {"Frame4", "Frame1", 120, 3840, 5655, 1575},
    {"Picture1", "Frame4", 120, 240, 5415, 1215},
    {"Frame3", "Frame1", 120, 5400, 5655, 1575},
    {"Picture2", "Frame3", 120, 240, 5415, 1215},
    {"Text4", "ClientArea", 120, 7680, 5895, 375},
    {"Text5", "ClientArea", 6480, 360, 4815, 2295},
    {"Cbo_Dev", "ClientArea", 120, 7320, 4095, 315},
    {"Cmd_Stop", "ClientArea", 120, 8040, 1095, 345},
    {"Command4", "ClientArea", 1320, 8040, 1095, 375},
};

const std::pair<const char *, const char *> kCaptions[] = {
    {"Frame2", "Преобразование в ноты"},
    {"Frame5", "Синтез музыки"},
    {"Frame4", "Частотный график"},
    {"Frame3", "Звукоцветовое соответствие"},
    {"Command3", "Вставить ударение ( ' )"},
    {"Command1", "Перевести в ноты"},
    {"Option1", "играть Beep"},
    {"Option2", "играть Midi"},
    {"Command2", "Проиграть мелодию"},
    {"Command5", "Автокомпозиция"},
    {"Label1", "Темп:"},
    {"Cmd_Stop", "Stop"},
    {"Command4", "Command4"},
};

// A group box answers with its title; any other control is passed on to the window code's function
// of the same name. The call there must stay qualified, or this helper would call itself without
// end.
QString captionOf(QWidget *w) {
    if (auto *box = qobject_cast<QGroupBox *>(w))
        return box->title();
    return ruvo::ui::captionOf(w);
}

} // namespace

class LayoutAtDpi : public MainWindowTest, public ::testing::WithParamInterface<double> {};

// The expected rectangles come out of twipsRect already rounded, so the comparison can be exact.
// What this holds is the table's numbers and the parents; the conversion itself is held to plain
// pixel counts in At96DpiFifteenTwipsMakeAPixel.
TEST_P(LayoutAtDpi, EveryControlStandsAtItsPlaceInItsContainer) {
    const double dpi = GetParam();
    ruvo::ui::Form1 &form = window(dpi);
    for (const Placement &p : kPlacements) {
        auto *w = form.findChild<QWidget *>(QLatin1String(p.name));
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->parentWidget()->objectName(), QLatin1String(p.container)) << p.name;
        EXPECT_EQ(w->geometry(), twipsRect(p.left, p.top, p.width, p.height, dpi)) << p.name;
    }
    auto *client = form.findChild<QWidget *>(QStringLiteral("ClientArea"));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->size(), twipsRect(0, 0, 6105, 7185, dpi).size());
    EXPECT_EQ(form.centralWidget(), client);
}

// The densities give 15, 10 and 7.5 twips to a pixel. Text1's width of 4095 twips is 273 pixels at
// 96 dpi and 546 at 192, but 409.5 at 144, so the middle value is the one that exercises rounding.
INSTANTIATE_TEST_SUITE_P(Dpi, LayoutAtDpi, ::testing::Values(96.0, 144.0, 192.0));

// The pixel counts are written out rather than computed: 6105 / 15 = 407 and 7185 / 15 = 479 for
// the client area, 4095 / 15 = 273 for Text1's width.
TEST_F(MainWindowTest, At96DpiFifteenTwipsMakeAPixel) {
    ruvo::ui::Form1 &form = window(96);
    EXPECT_EQ(child<QWidget>("ClientArea")->size(), QSize(407, 479));
    EXPECT_EQ(child<QWidget>("Text1")->geometry(), QRect(8, 16, 273, 121));
    EXPECT_EQ(child<QWidget>("Picture1")->size(), QSize(361, 81));
    EXPECT_EQ(form.px(1440), 96);
}

TEST_F(MainWindowTest, WindowIsFixedWithCaptionMenuAndNoMinimizeOrMaximize) {
    ruvo::ui::Form1 &form = window();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ruvo 1.03"));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.size().width(), child<QWidget>("ClientArea")->width());
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowIcon().isNull());
    // QRect::center() is a whole pixel, so a frame and a screen of different parity can miss each
    // other by one on each axis; the sum of both offsets may therefore reach 2.
    const QPoint offCentre =
        form.frameGeometry().center() - form.screen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2) << "centred on the screen";

    const QList<QAction *> items = form.menuBar()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("Nastrojka"));
    EXPECT_EQ(items[0]->text(), QStringLiteral("Настройки"));
    EXPECT_EQ(items[1]->objectName(), QStringLiteral("Spravka"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("О программе"));
    for (QAction *item : items)
        EXPECT_EQ(item->menu(), nullptr) << "no submenus";
}

TEST_F(MainWindowTest, CaptionsAreTheWindowsOwnAndFitTheirControls) {
    window();
    for (const auto &[name, caption] : kCaptions) {
        auto *w = child<QWidget>(name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(captionOf(w), QString::fromUtf8(caption)) << name;
        // Group boxes have their titles compared but not measured; captionFits is asked about the
        // other controls.
        if (!qobject_cast<QGroupBox *>(w))
            EXPECT_TRUE(ruvo::ui::captionFits(w, captionOf(w))) << name;
    }
    EXPECT_TRUE(child<QGroupBox>("Frame1")->title().isEmpty());
    // The mask drops the vertical alignment bits, which share the same flags value and would make
    // a plain comparison fail.
    EXPECT_EQ(child<QLabel>("Label1")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(child<QLineEdit>("Text3")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// In twips the bar runs from 4200 to 5295 and Text3 from 4440 to 5055, which leaves 240 at each
// end, 16 pixels at 96 dpi. QRect::right() is the last pixel inside, hence the + 1 to reach the
// edge.
TEST_F(MainWindowTest, Text3CoversTheMiddleOfTheScrollBarLeavingItsArrows) {
    window();
    const QRect bar = child<QWidget>("HScroll1")->geometry();
    const QRect text = child<QWidget>("Text3")->geometry();
    EXPECT_EQ(text.left() - bar.left(), window().px(240));
    EXPECT_EQ((bar.right() + 1) - (text.right() + 1), window().px(240));
    // Text3 is drawn over the scroll bar.
    QWidget *frame5 = child<QWidget>("Frame5");
    // Qt paints siblings in the order of children(), later ones on top, so creating or raising
    // these two in another order would hide the text behind the bar.
    EXPECT_GT(frame5->children().indexOf(child<QWidget>("Text3")),
              frame5->children().indexOf(child<QWidget>("HScroll1")));
}

// To Qt a shown widget is visible even when it lies wholly outside its parent, so isVisible()
// holds for these controls and the geometry is what proves them out of sight. They are children of
// ClientArea, which puts their geometry and its rect() in the same coordinates.
TEST_F(MainWindowTest, HiddenControlsWorkOutOfSight) {
    ruvo::ui::Form1 &form = window();
    const QRect client = child<QWidget>("ClientArea")->rect();
    for (const char *name : {"Text4", "Text5", "Cbo_Dev", "Cmd_Stop", "Command4"}) {
        auto *w = child<QWidget>(name);
        EXPECT_TRUE(w->isVisible()) << name;
        EXPECT_TRUE(w->isEnabled()) << name;
        EXPECT_FALSE(client.intersects(w->geometry())) << name << " is out of sight";
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << name << " takes no focus";
    }
    EXPECT_FALSE(child<QWidget>("Text2")->isVisible());
    EXPECT_FALSE(child<QComboBox>("Cbo_Dev")->isEditable());
    EXPECT_EQ(child<QPlainTextEdit>("Text5")->lineWrapMode(), QPlainTextEdit::NoWrap);

    // The form is larger than the client area by its menu bar, so Command4's corner is mapped into
    // the form's coordinates and tested against the whole window as well.
    auto *command4 = child<QWidget>("Command4");
    EXPECT_FALSE(
        form.rect().intersects(QRect(command4->mapTo(&form, QPoint(0, 0)), command4->size())))
        << "nothing of Command4 shows in the window";
}

namespace ruvo::testing {
namespace {

TEST_F(MainWindowTest, InstrumentPopupShowsWholeNames) {
    // laid out for 72 dpi on a 96-dpi screen: the box is narrower than its names, as a desktop
    // with large fonts has it
    window(72);
    auto *combo = child<QComboBox>("Combo1");
    // The box is disabled until there has been a conversion and MIDI mode is chosen; enabling it
    // directly spares the test both.
    combo->setEnabled(true);
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    for (int i = 0; i < combo->count(); ++i) {
        const QModelIndex index = view->model()->index(i, 0);
        // a row narrower than what its delegate asks for has its name elided
        EXPECT_GE(view->visualRect(index).width(), view->sizeHintForIndex(index).width())
            << combo->itemText(i).toStdString();
    }
    combo->hidePopup();
}

TEST_F(MainWindowTest, QtsOwnTextsSpeakTheUsersLanguage) {
    const std::unique_ptr<QTranslator> russian =
        ui::loadQtTranslations(QLocale(QLocale::Russian, QLocale::Russia));
    ASSERT_TRUE(russian) << "Qt's Russian translations (qt6-translations-l10n) are missing";
    QCoreApplication::installTranslator(russian.get());
    // The menu takes its texts when it is created, so this has to follow installTranslator. The
    // caller owns a standard context menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(child<QPlainTextEdit>("Text1")->createStandardContextMenu());
    QStringList texts;
    // An action's text can carry a mnemonic mark and, after a tab, its shortcut; both are cut off,
    // so that "&Copy\tCtrl+C" would be compared as "Copy".
    for (const QAction *action : menu->actions())
        texts << action->text().remove(u'&').section(u'\t', 0, 0);
    // The translator is installed for the whole process; it is taken out before the checks so that
    // later tests see the usual texts.
    QCoreApplication::removeTranslator(russian.get());
    EXPECT_TRUE(texts.contains(QStringLiteral("Копировать"))) << texts.join(u',').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Copy")));
}

} // namespace
} // namespace ruvo::testing
