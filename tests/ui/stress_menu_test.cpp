// "Расставить ударения" in Text1's context menu, with espeak-ng's Russian rules.

#include "ui/ui_fixture.h"

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace ruvo;

namespace {

// Runs the MarkStress action of Text1's context menu and checks what it changes: the poem's text,
// the mode, the buttons and the undo history. A test first puts a poem into Text1, with a
// selection where the command should be limited, then calls markFromMenu(), which builds a new
// menu and delivers the queued command, so the text can be read straight after. The window is
// built by the first window() or child() call and lasts for the whole test.
class StressMenuTest : public ruvo::testing::MainWindowTest {
protected:
    void markFromMenu() {
        // The caller owns the returned menu, so it goes, with its action, when this helper
        // returns; the queued command has been delivered by then.
        std::unique_ptr<QMenu> menu(window().createText1ContextMenu());
        auto *action = menu->findChild<QAction *>(QStringLiteral("MarkStress"));
        // A failed ASSERT leaves only this helper, not the test that called it; the text checks
        // after the call then fail as well.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QStringLiteral("Расставить ударения"));
        action->trigger();
        // the command runs from the event loop, after the menu's event
        QCoreApplication::sendPostedEvents(&window(), QEvent::MetaCall);
    }
    // The sample carries apostrophes of its own, and toPlainText() gives "\n" between lines, so
    // both are evened out to let the comparisons below hold.
    QString unmarkedSample() { return ui::samplePoem().remove(u'\'').replace("\r\n", "\n"); }
};

} // namespace

TEST_F(StressMenuTest, MarksTheWholePoemAsOneUndoableChangeOfText1) {
    auto *text1 = child<QPlainTextEdit>("Text1");
    text1->setPlainText(unmarkedSample());
    child<QPushButton>("Command1")->click();
    child<QRadioButton>("Option2")->click();
    // Proves the starting state: without it the later check that Command2 is disabled could pass
    // with no change at all.
    ASSERT_TRUE(child<QPushButton>("Command2")->isEnabled());

    markFromMenu();
    const QString marked = text1->toPlainText();
    EXPECT_GE(marked.count(u'\''), 14);                         // the hand-marked poem has 16
    EXPECT_EQ(QString(marked).remove(u'\''), unmarkedSample()); // nothing else changed
    // a change of Text1: speaker mode again, the melody waits for a new conversion
    EXPECT_TRUE(child<QRadioButton>("Option1")->isChecked());
    EXPECT_FALSE(child<QPushButton>("Command2")->isEnabled());

    child<QPushButton>("Command1")->click();
    EXPECT_EQ(window().noteList().size(), 44); // as many entries as the hand-marked poem

    // A single undo must bring back the unmarked poem, so all the marks have to be one edit step.
    text1->undo();
    EXPECT_EQ(text1->toPlainText(), unmarkedSample());
}

TEST_F(StressMenuTest, MarksOnlyTheSelectedWords) {
    auto *text1 = child<QPlainTextEdit>("Text1");
    text1->setPlainText(QStringLiteral("вещий Олег\nвещий Олег"));
    QTextCursor cursor = text1->textCursor();
    cursor.setPosition(0);
    // Positions 0 to 3 cover "вещ", yet the mark is expected for the whole word, after "ве"; the
    // unselected "Олег" and the second line stay bare.
    cursor.setPosition(3, QTextCursor::KeepAnchor); // part of the first word
    text1->setTextCursor(cursor);
    markFromMenu();
    EXPECT_EQ(text1->toPlainText(), QStringLiteral("ве'щий Олег\nвещий Олег"));
}

TEST_F(StressMenuTest, AHomographTakesTheReadingOfItsStanzasMetre) {
    auto *text1 = child<QPlainTextEdit>("Text1");
    text1->setPlainText(QStringLiteral("Над речкой старый замок виден,\n"
                                       "Его туман укрыл седой.\n"
                                       "\n"
                                       "Ключом открыли мы замок,\n"
                                       "И дверь скрипела у порога."));
    QTextCursor cursor = text1->textCursor();
    // "Над речкой старый " is 18 characters long, so 18 to 21 selects "зам".
    cursor.setPosition(18);
    cursor.setPosition(21, QTextCursor::KeepAnchor); // inside the first "замок"
    text1->setTextCursor(cursor);
    markFromMenu();
    EXPECT_TRUE(text1->toPlainText().startsWith(QStringLiteral("Над речкой старый за'мок виден,")))
        << text1->toPlainText().toStdString();

    // A new cursor has no selection, so the command now takes the whole poem, in which the first
    // "замок" is already marked.
    text1->setTextCursor(QTextCursor(text1->document()));
    markFromMenu();
    EXPECT_TRUE(text1->toPlainText().contains(QStringLiteral("мы' замо'к,")))
        << text1->toPlainText().toStdString();
}
