// "Размер и рифма" from Text1's context menu: the poem's metre, patterns and rhymes read with
// espeak-ng's Russian rules, as the poem changes, and the window's place kept in the store.

#include "ui/verse_window.h"

#include "support/printers.h"
#include "ui/ui_fixture.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>

using namespace ruvo;

namespace {

// Pushkin's stanza, as a reader types it: no marks, every stress from espeak-ng and the metre.
const char16_t kOnegin[] = u"Мой дядя самых честных правил,\n"
                           u"Когда не в шутку занемог,\n"
                           u"Он уважать себя заставил\n"
                           u"И лучше выдумать не мог.\n";

// No length is passed, so fromUtf16 reads up to the terminating zero; the argument must be a
// zero-terminated literal or array.
QString q(const char16_t *text) {
    return QString::fromUtf16(text);
}

// Adds the three steps the tests share: open the window through the menu, wait until its reading
// has caught up with the poem, and flatten its table into strings that compare in one go. The
// window found is a child of the main window, so the tests do not delete it.
class VerseWindowTest : public ruvo::testing::MainWindowTest {
protected:
    ui::VerseWindow *openFromMenu() {
        std::unique_ptr<QMenu> menu(window().createText1ContextMenu());
        auto *action = menu->findChild<QAction *>(QStringLiteral("ShowVerse"));
        EXPECT_NE(action, nullptr);
        // ASSERT macros need a void function, so the failure is recorded by EXPECT and the null
        // returned by hand; callers stop on it with their own ASSERT_NE.
        if (!action)
            return nullptr;
        EXPECT_EQ(action->text(), QStringLiteral("Размер и рифма"));
        action->trigger();
        // the command runs from the event loop, after the menu's event
        QCoreApplication::sendPostedEvents(&window(), QEvent::MetaCall);
        // Looked up by object name among the main window's children, which gives null when the
        // command opened nothing.
        return window().findChild<ui::VerseWindow *>(QStringLiteral("VerseWindow"));
    }

    static bool waitUpToDate(ui::VerseWindow *verse) {
        // qWaitFor keeps the event loop running while it polls, and gives false after 20 seconds,
        // which the callers turn into a stop.
        return QTest::qWaitFor([verse] { return verse->upToDate(); }, 20000);
    }

    /// Each stanza row: its metre and scheme; each line row: its text, pattern and letter.
    static QStringList rows(ui::VerseWindow *verse) {
        const auto *table = verse->findChild<QTreeWidget *>(QStringLiteral("VerseTable"));
        QStringList rows;
        for (int s = 0; s < table->topLevelItemCount(); ++s) {
            const QTreeWidgetItem *stanza = table->topLevelItem(s);
            // Column 1 of a stanza row is left out. The list is flat: a stanza's entry has two
            // fields and is followed by its lines, with three fields each.
            rows.append(stanza->text(0) + u'|' + stanza->text(2));
            for (int l = 0; l < stanza->childCount(); ++l) {
                const QTreeWidgetItem *line = stanza->child(l);
                rows.append(line->text(0) + u'|' + line->text(1) + u'|' + line->text(2));
            }
        }
        return rows;
    }
};

} // namespace

TEST_F(VerseWindowTest, OpensFromThePoemsMenuWithTheSamplePoemsAmphibrachAndFollowsEdits) {
    ui::VerseWindow *verse = openFromMenu();
    ASSERT_NE(verse, nullptr);
    EXPECT_TRUE(verse->isVisible());
    EXPECT_FALSE(verse->isModal());
    EXPECT_EQ(verse->windowTitle(), QStringLiteral("Размер и рифма"));
    ASSERT_TRUE(waitUpToDate(verse));
    // In a pattern + is a stressed syllable and - an unstressed one. The first line has 11 vowels
    // with stresses at 1, 4, 7 and 10 counted from zero, hence -+--+--+--+; lines of four and
    // three stresses alternate, hence "разностопный".
    EXPECT_EQ(rows(verse), (QStringList{
                               q(u"амфибрахий, разностопный|abab"),
                               q(u"Как ны'не сбира'ется ве'щий Оле'г|-+--+--+--+|a"),
                               q(u"Отмсти'ть неразу'мным хаза'рам.|-+--+--+-|b"),
                               q(u"Их ни'вы и сё'ла за бу'йный набе'г|-+--+--+--+|a"),
                               q(u"Обрё'к он меча'м и пожа'рам.|-+--+--+-|b"),
                           }));

    // a second choice of the item shows the same window
    EXPECT_EQ(openFromMenu(), verse);

    auto *text1 = child<QPlainTextEdit>("Text1");
    text1->setPlainText(QString::fromUtf16(kOnegin));
    // Checked before the event loop runs again: the window must count as out of date at once, or
    // the wait below could end with the old poem's rows still in the table.
    EXPECT_FALSE(verse->upToDate());
    ASSERT_TRUE(waitUpToDate(verse));
    // A foot may lack its stress and still count: "Когда не в шутку занемог" is stressed at 1, 3
    // and 7 but not at 5, and the stanza keeps its four feet.
    EXPECT_EQ(rows(verse), (QStringList{
                               q(u"ямб, 4 стопы|abab"),
                               q(u"Мой дядя самых честных правил,|-+-+-+-+-|a"),
                               q(u"Когда не в шутку занемог,|-+-+---+|b"),
                               q(u"Он уважать себя заставил|---+-+-+-|a"),
                               q(u"И лучше выдумать не мог.|-+-+---+|b"),
                           }));
}

TEST_F(VerseWindowTest, ClickingALineSelectsItInThePoem) {
    auto *text1 = child<QPlainTextEdit>("Text1");
    text1->setPlainText(q(u"Мороз и солнце; день чудесный!\n"
                          u"Ещё ты дремлешь, друг прелестный —\n"
                          u"\n"
                          u"Пора, красавица, проснись:\n"
                          u"Открой сомкнуты негой взоры\n"));
    ui::VerseWindow *verse = openFromMenu();
    ASSERT_NE(verse, nullptr);
    ASSERT_TRUE(waitUpToDate(verse));
    auto *table = verse->findChild<QTreeWidget *>(QStringLiteral("VerseTable"));
    ASSERT_EQ(table->topLevelItemCount(), 2);
    // This is the fourth verse line but the fifth line of Text1; a mapping that skipped the blank
    // line would select "Пора, красавица, проснись:" instead.
    QTreeWidgetItem *line = table->topLevelItem(1)->child(1); // after the blank line
    // visualItemRect gives viewport coordinates, which lie outside the visible part for a row
    // scrolled away, so the row is brought into view before the click.
    table->scrollToItem(line);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualItemRect(line).center());
    EXPECT_EQ(text1->textCursor().selectedText(), q(u"Открой сомкнуты негой взоры"));

    // a stanza's row selects nothing
    text1->moveCursor(QTextCursor::Start);
    // Moving the cursor to the start has dropped the selection left by the first click, so one
    // found below could only come from this click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualItemRect(table->topLevelItem(0)).center());
    EXPECT_FALSE(text1->textCursor().hasSelection());
}

TEST_F(VerseWindowTest, OpensWithTheSizeAndPlaceItWasClosedWith) {
    QPlainTextEdit poem;
    const QRect kept(130, 110, 520, 340);
    {
        // Held by a bare pointer because a closed window deletes itself; an owning pointer would
        // delete it a second time.
        auto *verse = new ui::VerseWindow({&poem, {}, {}, store.get()});
        verse->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(verse));
        verse->setGeometry(kept);
        // Lets the event loop deliver the move and resize events before the window closes.
        QTest::qWait(10);
        verse->close(); // deletes it
        // Deferred deletion normally waits for the event loop, so it is forced here; the first
        // window is gone before the second is built, and the place can only travel through the
        // store.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    auto *verse = new ui::VerseWindow({&poem, {}, {}, store.get()});
    verse->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(verse));
    // setGeometry() and geometry() both leave out the window frame, so the two rectangles compare
    // directly.
    EXPECT_EQ(verse->geometry(), kept);
    // without a store: the window's own size
    std::unique_ptr<ui::VerseWindow> fresh(new ui::VerseWindow({&poem, {}, {}, nullptr}));
    // Shows that the kept size is not the default one; otherwise the equality above could hold
    // with nothing stored. This window is not shown or closed, so the unique_ptr may own it.
    EXPECT_NE(fresh->size(), kept.size());
    verse->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
