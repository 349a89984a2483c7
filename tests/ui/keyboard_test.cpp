// The windows by keyboard alone: Tab passes the visible controls in reading order and never a
// control out of sight, a tab is never typed into the poem, and every command has its key.

#include "platform/null/null_midi_output.h"
#include "support/printers.h"
#include "ui/settings_window.h"
#include "ui/settings_window_instance.h"
#include "ui_fixture.h"

#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

namespace ruvo::testing {
namespace {

/// A key as the window system delivers it, to whatever has the focus (the window when no
/// control has it), shortcuts first.
void press(QWidget &window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(target, key, modifiers);
}

QString focusName() {
    QWidget *focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("(none)");
}

class KeyboardTest : public MainWindowTest {
protected:
    /// The names of the controls Tab (or Shift+Tab) reaches, `count` presses from Text1.
    QStringList tabStops(int count, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        child<QPlainTextEdit>("Text1")->setFocus(Qt::MouseFocusReason);
        QStringList stops;
        for (int i = 0; i < count; ++i) {
            press(window(), Qt::Key_Tab, modifiers);
            stops << focusName();
        }
        return stops;
    }
};

TEST_F(KeyboardTest, TabPassesTheVisibleControlsInReadingOrder) {
    window();
    const QString poem = child<QPlainTextEdit>("Text1")->toPlainText();
    // Command2, Command5 and Combo1 are disabled until a conversion and a MIDI mode; of the two
    // options Tab reaches the first (the arrow keys choose)
    EXPECT_EQ(tabStops(6),
              QStringList({"List1", "Command3", "Command1", "Option1", "HScroll1", "Text1"}));
    EXPECT_EQ(child<QPlainTextEdit>("Text1")->toPlainText(), poem) << "a tab went into the poem";
    EXPECT_EQ(tabStops(2, Qt::ShiftModifier), QStringList({"HScroll1", "Option1"}));

    child<QRadioButton>("Option2")->click();
    press(window(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(tabStops(8), QStringList({"List1", "Command3", "Command1", "Option1", "Command2",
                                        "Combo1", "HScroll1", "Text1"}));
}

// A click parks the focus; keys typed then reach no control out of sight, such as Text4 with
// the characters the conversion drops.
TEST_F(KeyboardTest, KeysAfterAClickReachNoHiddenControl) {
    window();
    child<QPushButton>("Command1")->click();
    const QStringList entries(window().noteList());
    ASSERT_EQ(entries.size(), 44);

    child<QRadioButton>("Option1")->click();
    press(window(), Qt::Key_Tab);
    press(window(), Qt::Key_Tab);
    for (const QChar vowel : QStringLiteral("аеиоуыяю"))
        typeText(QApplication::focusWidget() ? QApplication::focusWidget() : &window(),
                 QString(vowel));
    child<QPushButton>("Command1")->click();
    EXPECT_EQ(QStringList(window().noteList()), entries);
}

TEST_F(KeyboardTest, ConvertPlayStopOpenTheSettingsAndSaveByKeysAlone) {
    ui::Form1 &form = window();
    ui::SettingsWindowInstance settings(
        ui::Form2Context{
            *store, [] { return std::make_unique<NullMidiOutput>(); }, services, {}, 96},
        &form);
    QObject::connect(&form, &ui::Form1::settingsWindowRequested, &settings,
                     &ui::SettingsWindowInstance::showWindow);

    press(form, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(form.noteList().size(), 44);

    // F5 plays; Esc a few notes in ends the run there
    long yields = 0;
    services.onYield = [&](const YieldPoint &) {
        if (++yields == 5)
            press(form, Qt::Key_Escape);
    };
    press(form, Qt::Key_F5);
    services.onYield = nullptr;
    EXPECT_GE(yields, 5);
    EXPECT_LT(yields, 20) << "the run went on after Esc";
    EXPECT_FALSE(form.busy());

    press(form, Qt::Key_Comma, Qt::ControlModifier);
    ui::Form2 *form2 = settings.form();
    ASSERT_NE(form2, nullptr);
    // (a dialog counts as active as soon as its owner is; the keys go to it once it is itself)
    ASSERT_TRUE(QTest::qWaitFor([form2] { return QApplication::activeWindow() == form2; }));
    // a code typed in the first row, Tab to the next, then Ctrl+S
    auto *code = form2->findChild<QLineEdit *>(QStringLiteral("Text2_0"));
    code->setFocus(Qt::TabFocusReason);
    code->selectAll();
    QTest::keyClicks(code, "2F#3");
    press(*form2, Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("Text3_0"));
    press(*form2, Qt::Key_S, Qt::ControlModifier);
    IniSettingsStore fresh(store->folder());
    EXPECT_EQ(
        fresh.read(QStringLiteral("Zeda"), QStringLiteral("ZedaUd"), QStringLiteral("Text2_0")),
        QStringLiteral("2F#3"));
    press(*form2, Qt::Key_Escape);
    EXPECT_FALSE(form2->isVisible());
}

TEST_F(KeyboardTest, EveryCommandHasItsKey) {
    window();
    // the keys of the poem box's and the note list's menus, and of the windows' commands
    for (const char *name :
         {"ConvertShortcut", "PlayShortcut", "AutoCompositionShortcut", "StressMarkShortcut",
          "BeepShortcut", "MidiShortcut", "OpenPoemShortcut", "SavePoemShortcut", "StopShortcut"})
        EXPECT_NE(window().findChild<QShortcut *>(QLatin1String(name)), nullptr) << name;
}

} // namespace
} // namespace ruvo::testing
