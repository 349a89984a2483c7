// The about window: opened from the menu, one at a time, not modal, with its contents.
#include "ui/about_window.h"
#include "ui/twips.h"
#include "ui_fixture.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

using ruvo::testing::MainWindowTest;
using ruvo::ui::Form3;

namespace {

// Looks the action up by its object name; the result is null when there is none, so callers assert
// on it first.
QAction *menuItem(ruvo::ui::Form1 &form, const char *name) {
    return form.findChild<QAction *>(QLatin1String(name));
}

// QIcon has no equality operator, so icons are compared as images drawn at one fixed size.
QImage iconImage(const QIcon &icon) {
    return icon.pixmap(32, 32).toImage();
}

} // namespace

TEST_F(MainWindowTest, SpravkaShowsOneAboutWindowBesideAUsableMainWindow) {
    ruvo::ui::Form1 &form = window();
    QAction *spravka = menuItem(form, "Spravka");
    ASSERT_NE(spravka, nullptr);
    spravka->trigger();
    // The second trigger comes while the first window is still open and must not add another; the
    // count of one below depends on it.
    spravka->trigger();
    const QList<Form3 *> abouts = form.findChildren<Form3 *>();
    ASSERT_EQ(abouts.size(), 1);
    Form3 *about = abouts.first();
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The main window still answers.
    child<QPushButton>("Command1")->click();
    // The click runs a whole conversion, which ends by enabling Command2, so this checks the
    // effect of the click and not only its delivery.
    EXPECT_TRUE(child<QPushButton>("Command2")->isEnabled());

    // Closed with its close box, it goes; the next Spravka makes a new one.
    QPointer<Form3> closed(about);
    about->close();
    QTest::qWait(1);
    // A deferred delete is not carried out by ordinary event processing at this level, so it is
    // asked for by type before the guarded pointer is checked. Without this step the pointer could
    // still be set although the window is closed.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    spravka->trigger();
    EXPECT_EQ(form.findChildren<Form3 *>().size(), 1);
}

TEST_F(MainWindowTest, NastrojkaAsksForTheSettingsWindowOncePerChoice) {
    ruvo::ui::Form1 &form = window();
    QAction *nastrojka = menuItem(form, "Nastrojka");
    ASSERT_NE(nastrojka, nullptr);
    int requests = 0;
    QObject::connect(&form, &ruvo::ui::Form1::settingsWindowRequested, [&] { ++requests; });
    nastrojka->trigger();
    nastrojka->trigger();
    // Unlike Spravka, where a second choice adds no window, each choice here must send its own
    // request; the form itself keeps no count.
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(form.isEnabled());
}

TEST(AboutWindow, HoldsProductTaglineCreditsAddressDateAndSignature) {
    Form3 about(96);
    about.show();
    // The checks wait until the window is really on the screen, so that they see its size and
    // flags as shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(about.size(), QSize(262, 150));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(about.windowIcon().isNull());

    auto label = [&](const char *name) { return about.findChild<QLabel *>(QLatin1String(name)); };
    ASSERT_NE(label("LabelProduct"), nullptr);
    EXPECT_TRUE(label("LabelProduct")->text().startsWith(QStringLiteral("Ruvo")));
    EXPECT_TRUE(label("LabelProduct")->text().endsWith(QStringLiteral("версия 1.03")));
    EXPECT_TRUE(label("LabelProduct")->font().bold());
    EXPECT_EQ(label("LabelProduct")->geometry(), QRect(16, 8, 225, 17));
    EXPECT_EQ(label("LabelTagline")->text(), QStringLiteral("генерация музыки из стихотворений"));
    EXPECT_EQ(label("LabelSite")->text(), QStringLiteral("Сайт программы: "));
    EXPECT_TRUE(label("LabelAddress")->text().contains(QStringLiteral("#0000ff")));
    EXPECT_TRUE(label("LabelAddress")->text().contains(QStringLiteral("README.md")));
    // The mask removes the vertical alignment bits, so only the horizontal side is compared.
    EXPECT_EQ(label("LabelAddress")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_FALSE(label("LabelDate")->text().isEmpty());
    EXPECT_EQ(label("LabelSignature")->text(), QStringLiteral("the Ruvo developers"));

    auto *credits = about.findChild<QPlainTextEdit *>(QStringLiteral("TextCredits"));
    ASSERT_NE(credits, nullptr);
    EXPECT_TRUE(credits->isReadOnly());
    EXPECT_EQ(credits->frameShape(), QFrame::NoFrame);
    // The split keeps empty parts, so a line break after the last credit would give a fourth entry
    // and fail the count.
    const QStringList lines = credits->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("  В программе использованы:"));
    EXPECT_EQ(lines[1], QStringLiteral("- соответствие звуков нотам (the Ruvo developers)"));
    EXPECT_EQ(lines[2], QStringLiteral("- звукоцветовое соответствие (the Ruvo developers)"));
    // The widths are measured in the font of the text box itself, so a change of font or of box
    // width that would cut a line fails here.
    const QFontMetrics metrics(credits->font());
    for (const QString &line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), credits->width())
            << "not cut: " << line.toStdString();
}

TEST(AboutWindow, PointsToTheProgramsReadme) {
    const QString readme = ruvo::ui::readmePath();
    ASSERT_FALSE(readme.isEmpty()) << "the README of the source tree is found";
    EXPECT_TRUE(readme.endsWith(QStringLiteral("/README.md")));
    Form3 about(96);
    auto *address = about.findChild<QLabel *>(QStringLiteral("LabelAddress"));
    // The link is compared in its percent-encoded form, so the check also holds when the source
    // folder's path has spaces or letters outside ASCII.
    EXPECT_TRUE(address->text().contains(QUrl::fromLocalFile(readme).toString(QUrl::FullyEncoded)));
    EXPECT_TRUE(address->openExternalLinks());
}

TEST_F(MainWindowTest, AboutWindowHasAnIconOfItsOwn) {
    ruvo::ui::Form1 &form = window();
    form.spravkaClick();
    Form3 *about = form.findChild<Form3 *>();
    ASSERT_NE(about, nullptr);
    // A window without an icon of its own reports the application's, so a check for a non-null
    // icon proves little; only comparing the pictures shows that the two differ.
    EXPECT_NE(iconImage(about->windowIcon()), iconImage(form.windowIcon()));
}
