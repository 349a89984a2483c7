// The settings window's table and lifecycle: what it opens with, the three buttons and what
// they leave in the store, the row text boxes as the table that readers see, and one
// instance at a time that goes away with its edits when the user closes it.
#include "notation/vowel_table_store.h"
#include "settings_window_fixture.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>

using ruvo::ColourValue;
using ruvo::kButtonFaceColour;
using ruvo::VowelTable;
using ruvo::testing::SettingsWindowTest;
using ruvo::testing::typeText;
using ruvo::testing::YieldPoint;

namespace {

/// Replaces a text box's contents as the user would: select all, type.
void retype(QLineEdit *edit, const QString &text) {
    // The selection makes the typed key replace the old contents instead of adding to them.
    edit->setFocus();
    edit->selectAll();
    // A key event with empty text types nothing and would leave the selected contents in place, so
    // emptying the box takes the Delete key.
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
        return;
    }
    typeText(edit, text);
}

// Writes one value under the same "Zeda" name that stored() reads. Call it before the first use of
// form(), child(), row() or currentTable() in a test: these make the window, which reads the store
// as it loads and does not see later writes.
void seedStore(ruvo::SettingsStore &store, const QString &section, const QString &key,
               const QString &value) {
    ASSERT_TRUE(store.write(QStringLiteral("Zeda"), section, key, value));
}

} // namespace

// form() makes the window by asking the instance for its table, so this is the state after a load
// that found no stored value. The expected row values come from a default VowelTable, not from
// literals.
TEST_F(SettingsWindowTest, OpensOnAnEmptyStoreWithTheDefaults) {
    const VowelTable defaults;
    ruvo::ui::Form2 &window = form();
    EXPECT_FALSE(window.isVisible());
    for (int i = 0; i < VowelTable::kRowCount; ++i) {
        SCOPED_TRACE(i);
        const ruvo::VowelRow &r = defaults.row(i);
        EXPECT_EQ(row<QLabel>("Label8", i)->text(), r.stressedKey);
        EXPECT_EQ(row<QLabel>("Label9", i)->text(), r.vowel);
        EXPECT_EQ(row<QLineEdit>("Text2", i)->text(), r.stressedCode);
        EXPECT_EQ(row<QLineEdit>("Text3", i)->text(), r.unstressedCode);
        EXPECT_EQ(row<ruvo::ui::PictureBox>("Picture1", i)->backColour(), r.colour);
    }
    EXPECT_EQ(text("Combo5"), QStringLiteral("1P"));
    EXPECT_EQ(child<QComboBox>("Combo5")->count(), 3);
    // The calculator starts on the До of the first octave, 261.626 Hz. Label7 and Label11 show one
    // MIDI note number in decimal and in hex: 60 = 3 * 16 + 12, which is 3C.
    EXPECT_EQ(text("Combo1"), QStringLiteral("До"));
    EXPECT_EQ(text("Combo2"), QStringLiteral("первая"));
    EXPECT_EQ(text("Combo3"), QStringLiteral("1/2 ноты"));
    EXPECT_EQ(text("Text1"), QStringLiteral("2C3"));
    EXPECT_EQ(text("Label5"), QStringLiteral("261.626"));
    EXPECT_EQ(text("Label7"), QStringLiteral("60"));
    EXPECT_EQ(text("Label11"), QStringLiteral("3C"));
    EXPECT_TRUE(child<QRadioButton>("Option1")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("Option2")->isChecked());
    EXPECT_EQ(window.currentTable(), defaults);
    // Opening the window writes nothing.
    EXPECT_FALSE(QFile::exists(storeFolder()));
}

// Each column of the table has a section of its own: ZedaUd the stressed codes, ZedaPr the
// unstressed ones, ZedaColor the colours, Pausa the pause code. A row's key is the control's name
// with the row number, so Text2_0 is the stressed code of row 0.
TEST_F(SettingsWindowTest, LoadsTheStoredTableOverTheDefaults) {
    seedStore(*store, QStringLiteral("ZedaUd"), QStringLiteral("Text2_0"), QStringLiteral("4B2"));
    seedStore(*store, QStringLiteral("ZedaPr"), QStringLiteral("Text3_9"), QStringLiteral("x y"));
    // Colours are stored as signed decimals: -2147483633 is -2147483648 + 15, the 32-bit pattern
    // 0x8000000F, expected back as kButtonFaceColour.
    seedStore(*store, QStringLiteral("ZedaColor"), QStringLiteral("Picture1_3"),
              QStringLiteral("-2147483633"));
    // This value is not a number, so row 4 must keep its default colour. The expected table below
    // therefore leaves that row alone, and the picture box is checked for 65535.
    seedStore(*store, QStringLiteral("ZedaColor"), QStringLiteral("Picture1_4"),
              QStringLiteral("red"));
    seedStore(*store, QStringLiteral("Pausa"), QStringLiteral("Combo5"), QStringLiteral("4P"));

    VowelTable expected;
    expected.setStressedCode(0, QStringLiteral("4B2"));
    expected.setUnstressedCode(9, QStringLiteral("x y"));
    expected.setColour(3, kButtonFaceColour);
    expected.setPauseCode(QStringLiteral("4P"));
    // A reader before the window was ever shown gets the stored table from a hidden instance.
    EXPECT_EQ(instance().currentTable(), expected);
    // Asks instance().form() and not the fixture's form(), which would make a window itself and so
    // hide that the read had made none.
    ASSERT_NE(instance().form(), nullptr);
    EXPECT_FALSE(instance().form()->isVisible());
    EXPECT_EQ(row<QLineEdit>("Text2", 0)->text(), QStringLiteral("4B2"));
    EXPECT_EQ(text("Combo5"), QStringLiteral("4P"));
    EXPECT_EQ(row<ruvo::ui::PictureBox>("Picture1", 4)->backColour(), ColourValue{65535});
}

// The window stays hidden here; the edits go through its controls all the same, and currentTable()
// has to give them without Command4 being clicked.
TEST_F(SettingsWindowTest, EditsCountForReadersAtOnceWithoutSaving) {
    retype(row<QLineEdit>("Text2", 0), QStringLiteral("4B2"));
    retype(row<QLineEdit>("Text3", 5), QString());
    child<QComboBox>("Combo5")->setCurrentIndex(2);

    const VowelTable table = instance().currentTable();
    EXPECT_EQ(table.row(0).stressedCode, QStringLiteral("4B2"));
    // A box emptied in the window reads as an empty code. The default comes back only when a new
    // instance loads an empty stored code.
    EXPECT_EQ(table.row(5).unstressedCode, QString());
    EXPECT_EQ(table.pauseCode(), QStringLiteral("4P"));
    EXPECT_EQ(table.row(1), VowelTable().row(1));
    // stored() reads the folder through a second store, so it cannot see an edit that exists only
    // in the window. A key that was never written reads as an empty string.
    EXPECT_EQ(stored(QStringLiteral("ZedaUd"), QStringLiteral("Text2_0")), QString());
}

TEST_F(SettingsWindowTest, ClearAllThenSaveLeavesEmptyCodesAndButtonFaceInTheStore) {
    // Moves the pause code off 1P first, so that finding 1P after the clear shows that Command2
    // sets it back and does not merely leave it.
    child<QComboBox>("Combo5")->setCurrentIndex(1);
    click("Command2");
    const VowelTable cleared = form().currentTable();
    for (int i = 0; i < VowelTable::kRowCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cleared.row(i).stressedCode, QString());
        EXPECT_EQ(cleared.row(i).unstressedCode, QString());
        EXPECT_EQ(cleared.row(i).colour, kButtonFaceColour);
    }
    EXPECT_EQ(cleared.pauseCode(), QStringLiteral("1P"));
    // The store is untouched until the save.
    EXPECT_FALSE(QFile::exists(storeFolder()));

    click("Command4");
    for (int i = 0; i < VowelTable::kRowCount; ++i) {
        SCOPED_TRACE(i);
        const QString digit = QString::number(i);
        // An empty result is the same for a code saved empty and for a key never written. The
        // colour and pause checks are what show that the save took place.
        EXPECT_EQ(stored(QStringLiteral("ZedaUd"), QStringLiteral("Text2_") + digit), QString());
        EXPECT_EQ(stored(QStringLiteral("ZedaPr"), QStringLiteral("Text3_") + digit), QString());
        EXPECT_EQ(stored(QStringLiteral("ZedaColor"), QStringLiteral("Picture1_") + digit),
                  QStringLiteral("-2147483633"));
    }
    EXPECT_EQ(stored(QStringLiteral("Pausa"), QStringLiteral("Combo5")), QStringLiteral("1P"));

    // The next instance: codes saved empty come back as their defaults, colours as saved.
    form().close();
    ruvo::testing::dropClosedWindows();
    // Closing let go of the old window, so this read makes a new one and loads it from what was
    // just saved.
    const VowelTable next = instance().currentTable();
    for (int i = 0; i < VowelTable::kRowCount; ++i) {
        EXPECT_EQ(next.row(i).stressedCode, VowelTable().row(i).stressedCode);
        EXPECT_EQ(next.row(i).colour, kButtonFaceColour);
    }
}

TEST_F(SettingsWindowTest, ResetToDefaultsRestoresTheWindowNotTheStore) {
    seedStore(*store, QStringLiteral("ZedaUd"), QStringLiteral("Text2_2"), QStringLiteral("1F1"));
    seedStore(*store, QStringLiteral("ZedaColor"), QStringLiteral("Picture1_2"),
              QStringLiteral("123"));
    seedStore(*store, QStringLiteral("Pausa"), QStringLiteral("Combo5"), QStringLiteral("2P"));
    // The first use of row() loads the window, so the seeded values are in it by now, together
    // with this unsaved edit. The reset has to replace both.
    retype(row<QLineEdit>("Text3", 7), QStringLiteral("edit"));

    click("Command3");
    EXPECT_EQ(form().currentTable(), VowelTable());
    EXPECT_EQ(text("Combo5"), QStringLiteral("1P"));
    // The seeded values are still in the store, so without a save after the reset the next
    // instance would load them again.
    EXPECT_EQ(stored(QStringLiteral("ZedaUd"), QStringLiteral("Text2_2")), QStringLiteral("1F1"));
    EXPECT_EQ(stored(QStringLiteral("ZedaColor"), QStringLiteral("Picture1_2")),
              QStringLiteral("123"));
    EXPECT_EQ(stored(QStringLiteral("Pausa"), QStringLiteral("Combo5")), QStringLiteral("2P"));
}

TEST_F(SettingsWindowTest, SaveWritesTheTableAsTheWindowShowsIt) {
    retype(row<QLineEdit>("Text2", 0), QStringLiteral("4B2"));
    retype(row<QLineEdit>("Text3", 9), QStringLiteral("4P"));
    child<QComboBox>("Combo5")->setCurrentIndex(1);
    click("Command4");
    // Looks for a message box of any name, which rules out both the refusal and the failed-save
    // message.
    EXPECT_EQ(form().findChild<QMessageBox *>(), nullptr);

    EXPECT_EQ(stored(QStringLiteral("ZedaUd"), QStringLiteral("Text2_0")), QStringLiteral("4B2"));
    // Row 1 was not edited, yet its default code is in the store: a save writes the untouched rows
    // too, as the default colours of rows 0 and 9 below also show.
    EXPECT_EQ(stored(QStringLiteral("ZedaUd"), QStringLiteral("Text2_1")), QStringLiteral("1G4"));
    EXPECT_EQ(stored(QStringLiteral("ZedaPr"), QStringLiteral("Text3_9")), QStringLiteral("4P"));
    EXPECT_EQ(stored(QStringLiteral("ZedaColor"), QStringLiteral("Picture1_0")),
              QStringLiteral("255"));
    EXPECT_EQ(stored(QStringLiteral("ZedaColor"), QStringLiteral("Picture1_9")),
              QStringLiteral("8421631"));
    EXPECT_EQ(stored(QStringLiteral("Pausa"), QStringLiteral("Combo5")), QStringLiteral("2P"));
}

// A code that no note reads would sound far above hearing: the save refuses the whole table,
// names the row, and keeps the edits in the window.
TEST_F(SettingsWindowTest, SaveRefusesACodeThatIsNoNoteAndNamesItsRow) {
    // `box` is the base name of the edited control, Text2 for stressed and Text3 for unstressed
    // codes. `named` is the part of the message that must identify the row and the column.
    struct Case {
        const char *box;
        int row;
        const char16_t *code;
        const char16_t *named;
    };
    // Two of the codes are near misses: 1C# lacks the final digit that the accepted 2C#3 has, and
    // 1p is the pause code 1P in lower case, so case counts.
    for (const Case &c : {Case{"Text2", 0, u"9Z9", u"строка «а'», ударный код: «9Z9»"},
                          Case{"Text3", 9, u"любой текст", u"строка «я», безударный код"},
                          Case{"Text2", 4, u"1C#", u"строка «о'», ударный код: «1C#»"},
                          Case{"Text3", 2, u"1p", u"строка «ё», безударный код: «1p»"}}) {
        SCOPED_TRACE(QString::fromUtf16(c.code).toStdString());
        // A playable edit goes along with each bad one. Where the bad row comes after row 1, a
        // save that wrote row by row until it met the bad code would leave this 4B2 in the store.
        retype(row<QLineEdit>("Text2", 1), QStringLiteral("4B2"));
        retype(row<QLineEdit>(c.box, c.row), QString::fromUtf16(c.code));
        click("Command4");
        // The click has returned while the message is still open, so the save does not wait for an
        // answer and the test can find the message as a child of the window.
        auto *message = form().findChild<QMessageBox *>(QStringLiteral("UnplayableCodeMessage"));
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->informativeText().contains(QString::fromUtf16(c.named)))
            << message->informativeText().toStdString();
        // nothing of the table reached the store, and the window keeps what was typed
        EXPECT_EQ(stored(QStringLiteral("ZedaUd"), QStringLiteral("Text2_1")), QString());
        EXPECT_EQ(row<QLineEdit>(c.box, c.row)->text(), QString::fromUtf16(c.code));
        message->accept();
        // The closed message has to be deleted before the next pass, or findChild could return it
        // in place of the new one.
        ruvo::testing::dropClosedWindows();
        // Back to the defaults, so that this pass's bad code does not cause the refusal in the
        // next pass or block the playable save at the end.
        click("Command3");
    }
    // the same table with playable codes saves
    retype(row<QLineEdit>("Text2", 0), QStringLiteral("2C#3"));
    click("Command4");
    EXPECT_EQ(form().findChild<QMessageBox *>(QStringLiteral("UnplayableCodeMessage")), nullptr);
    EXPECT_EQ(stored(QStringLiteral("ZedaUd"), QStringLiteral("Text2_0")), QStringLiteral("2C#3"));
}

// What the store already holds loads as it is, with one warning that names the row; a later
// instance loading the same table does not tell it again.
TEST_F(SettingsWindowTest, AStoredCodeThatIsNoNoteLoadsWithAWarningNamingItsRow) {
    // Writing straight to the store goes round the check that Command4 makes, which is how a code
    // the window would refuse gets there.
    seedStore(*store, QStringLiteral("ZedaUd"), QStringLiteral("Text2_0"), QStringLiteral("9Z9"));
    const VowelTable table = instance().currentTable();
    // The reader gets the stored code unchanged and does not wait for the warning, which is still
    // open at this point.
    EXPECT_EQ(table.row(0).stressedCode, QStringLiteral("9Z9"));
    auto *message = form().findChild<QMessageBox *>(QStringLiteral("UnplayableStoredCodeMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->informativeText().contains(u"строка «а'», ударный код: «9Z9»"));
    message->accept();
    ruvo::testing::dropClosedWindows();

    instance().showWindow();
    form().close();
    ruvo::testing::dropClosedWindows();
    // Without this the read below could be answered by the old window, and the missing warning
    // would prove nothing.
    ASSERT_EQ(instance().form(), nullptr);
    // Only the Form2 is new here; the SettingsWindowInstance is the same through the whole test.
    // That the warning was given must therefore be remembered outside the window.
    EXPECT_EQ(instance().currentTable().row(0).stressedCode, QStringLiteral("9Z9"));
    EXPECT_EQ(form().findChild<QMessageBox *>(QStringLiteral("UnplayableStoredCodeMessage")),
              nullptr);
}

TEST_F(SettingsWindowTest, FailedSaveShowsAMessageAndKeepsTheEdits) {
    // A plain file where the store's folder should be: no value can reach the disk.
    QFile blocker(storeFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    retype(row<QLineEdit>("Text2", 0), QStringLiteral("4B2"));
    click("Command4");
    auto *message = form().findChild<QMessageBox *>(QStringLiteral("SaveFailedMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible() || !form().isVisible());
    EXPECT_TRUE(message->text().contains(QStringLiteral("Не удалось сохранить")));
    EXPECT_EQ(row<QLineEdit>("Text2", 0)->text(), QStringLiteral("4B2"));
    EXPECT_EQ(instance().currentTable().row(0).stressedCode, QStringLiteral("4B2"));
    message->accept();
    // Deletes the first message, so that the search after the second save can find only a new one.
    ruvo::testing::dropClosedWindows();

    // Once the folder can be made, the same window saves what it kept.
    ASSERT_TRUE(QFile::remove(storeFolder()));
    click("Command4");
    EXPECT_EQ(form().findChild<QMessageBox *>(QStringLiteral("SaveFailedMessage")), nullptr);
    EXPECT_EQ(stored(QStringLiteral("ZedaUd"), QStringLiteral("Text2_0")), QStringLiteral("4B2"));
}

TEST_F(SettingsWindowTest, ClosingDropsTheEditsAndXo1AndTheNextInstanceLoadsAgain) {
    seedStore(*store, QStringLiteral("ZedaUd"), QStringLiteral("Text2_0"), QStringLiteral("1B3"));
    instance().showWindow();
    // A QPointer turns null when its object is deleted. It lets the test tell two steps apart: the
    // instance gives up the window during close(), while the object itself lives until the
    // deferred delete runs.
    QPointer<ruvo::ui::Form2> first = instance().form();
    ASSERT_TRUE(first);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first.data()));
    retype(row<QLineEdit>("Text2", 0), QStringLiteral("4C1"));
    EXPECT_EQ(instance().currentTable().row(0).stressedCode, QStringLiteral("4C1"));

    // Drops the lines written while the window loaded, so that a close found below belongs to this
    // unload.
    lines.clear();
    first->close();
    EXPECT_EQ(instance().form(), nullptr);
    // The unload closes XO1's device.
    EXPECT_TRUE(lines.contains(QStringLiteral("0 close"))) << lines.join(u'\n').toStdString();
    ruvo::testing::dropClosedWindows();
    EXPECT_TRUE(first.isNull());

    lines.clear();
    // 1B3 is the stored code; the unsaved 4C1 went with the closed window.
    EXPECT_EQ(instance().currentTable().row(0).stressedCode, QStringLiteral("1B3"));
    ASSERT_NE(instance().form(), nullptr);
    EXPECT_FALSE(instance().form()->isVisible());
    // The new instance opened a device of its own.
    EXPECT_TRUE(lines.contains(QStringLiteral("0 open 0"))) << lines.join(u'\n').toStdString();
    EXPECT_NE(instance().form()->xo1(), nullptr);
}

TEST_F(SettingsWindowTest, ShowingTwiceGivesOneWindowAndKeepsTheHiddenInstance) {
    // The conversion made the instance hidden; "Настройки" shows that same one.
    instance().currentTable();
    ruvo::ui::Form2 *hidden = instance().form();
    // An edit that is not in the store serves as a marker: if showing the window loaded it again
    // or made another, this text would be gone.
    retype(row<QLineEdit>("Text2", 3), QStringLiteral("kept"));

    instance().showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(hidden));
    instance().showWindow();
    EXPECT_EQ(instance().form(), hidden);
    EXPECT_TRUE(hidden->isVisible());
    EXPECT_EQ(row<QLineEdit>("Text2", 3)->text(), QStringLiteral("kept"));

    int windows = 0;
    // topLevelWidgets() lists hidden windows as well, so a second Form2 that the instance does not
    // know of would be counted.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<ruvo::ui::Form2 *>(w))
            ++windows;
    EXPECT_EQ(windows, 1);
}

TEST_F(SettingsWindowTest, ClosingWhileAMidiNotePlaysEndsThePlaybackAndTheInstance) {
    // Option2 makes Command1 play through the MIDI device, whose messages the trace shows as
    // "midi" lines.
    child<QRadioButton>("Option2")->setChecked(true);
    instance().showWindow();
    QPointer<ruvo::ui::Form2> window = instance().form();
    const std::uint32_t start = services.clockMs();
    bool closed = false;
    // The hook runs inside the playback, at its yields on the virtual clock, as a user's click on
    // the close button would. The flag keeps it from closing twice, since yields may follow the
    // close.
    clock.onYield = [&](const YieldPoint &at) {
        if (!closed && at.now - start >= 150) {
            closed = true;
            window->close();
        }
    };
    const Played played = playNote();
    // The hook refers to locals of this test, which are gone by the time TearDown destroys the
    // instance, so it must not stay set.
    clock.onYield = nullptr;
    EXPECT_TRUE(closed);
    // The note started; after the close nothing more reaches the device, and the playback
    // ended with its pending step instead of running its four.
    EXPECT_EQ(played.lines.filter(QStringLiteral("close")).size(), 1);
    // One note-on shows that the note had begun before the close and that no other followed. The
    // close came at the first yield from 150 ms on, so a return before 300 ms means that the rest
    // of the playback was not waited out.
    EXPECT_EQ(played.lines.filter(QStringLiteral("midi 90")).size(), 1);
    EXPECT_LT(played.returnedAfterMs, 300u);
    EXPECT_EQ(instance().form(), nullptr);
    ruvo::testing::dropClosedWindows();
    EXPECT_TRUE(window.isNull());
}

TEST_F(SettingsWindowTest, EventsDuringTheLoadMeetTheInstanceBeingLoaded) {
    seedStore(*store, QStringLiteral("ZedaUd"), QStringLiteral("Text2_0"), QStringLiteral("1B3"));
    // "Настройки" clicked while a conversion's read of the table loads the hidden instance.
    int shows = 0;
    clock.onYield = [&](const YieldPoint &) {
        // The counter is compared before it goes up, so the window is shown at the sixth yield,
        // once only, while currentTable() is still loading further down the call stack.
        if (shows++ == 5)
            instance().showWindow();
    };
    const VowelTable table = instance().currentTable();
    clock.onYield = nullptr;
    EXPECT_EQ(table.row(0).stressedCode, QStringLiteral("1B3"));
    int windows = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<ruvo::ui::Form2 *>(w))
            ++windows;
    // A second window here would mean that showWindow() did not find the instance still being
    // loaded and made its own.
    EXPECT_EQ(windows, 1);
    ASSERT_NE(instance().form(), nullptr);
    EXPECT_TRUE(instance().form()->isVisible());
    EXPECT_EQ(row<QLineEdit>("Text2", 0)->text(), QStringLiteral("1B3"));
}

TEST_F(SettingsWindowTest, ClosingDuringTheLoadStillGivesTheReaderTheStoredTable) {
    seedStore(*store, QStringLiteral("ZedaPr"), QStringLiteral("Text3_1"), QStringLiteral("2B2"));
    int yields = 0;
    clock.onYield = [&](const YieldPoint &) {
        ++yields;
        // Shown at the third yield and closed at the eighth, both within one currentTable() call.
        // The window goes away while its own load is still running.
        if (yields == 3)
            instance().showWindow();
        if (yields == 8 && instance().form())
            instance().form()->close();
    };
    const VowelTable table = instance().currentTable();
    clock.onYield = nullptr;
    // Makes sure that the yields got as far as the close; with fewer, the test would not have
    // tried it.
    EXPECT_GE(yields, 8);
    EXPECT_EQ(table.row(1).unstressedCode, QStringLiteral("2B2"));
    // Uses instance().form() because the fixture's form() would make a new window and never give
    // null.
    EXPECT_EQ(instance().form(), nullptr);
    ruvo::testing::dropClosedWindows();
    // The next reader makes a new instance.
    EXPECT_EQ(instance().currentTable().row(1).unstressedCode, QStringLiteral("2B2"));
    EXPECT_NE(instance().form(), nullptr);
}

TEST_F(SettingsWindowTest, ClosingDuringASaveFinishesTheSaveWithoutTheWindow) {
    retype(row<QLineEdit>("Text2", 9), QStringLiteral("4E1"));
    QPointer<ruvo::ui::Form2> window = &form();
    int yields = 0;
    clock.onYield = [&](const YieldPoint &) {
        // The fourth yield falls within the save that Command4 started. The click has to return
        // normally although its window was closed meanwhile, so the object must last until the
        // deferred delete below.
        if (++yields == 4 && window)
            window->close();
    };
    click("Command4");
    clock.onYield = nullptr;
    EXPECT_EQ(instance().form(), nullptr);
    ruvo::testing::dropClosedWindows();
    EXPECT_TRUE(window.isNull());
    // The edit in the last row and the pause code are both in the store, so the save did not break
    // off at the close.
    EXPECT_EQ(stored(QStringLiteral("ZedaUd"), QStringLiteral("Text2_9")), QStringLiteral("4E1"));
    EXPECT_EQ(stored(QStringLiteral("Pausa"), QStringLiteral("Combo5")), QStringLiteral("1P"));
}
