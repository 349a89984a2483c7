// The main window's start state and its small handlers, driven by clicks and keys.
#include "conversion/conversion.h"
#include "conversion/text_input.h"
#include "ui/picture_box.h"
#include "ui_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

using ruvo::testing::MainWindowTest;
using ruvo::testing::typeText;

namespace {

// QPlainTextEdit hands back its line breaks as a bare \n, while the sample poem this is compared
// with has CR LF, so the text goes through withCrLfBreaks before the comparison.
QString crLfText(QPlainTextEdit *edit) {
    return ruvo::withCrLfBreaks(edit->toPlainText());
}

// Sends a real press and release to the widget's centre, so the focus follows the widget's focus
// policy as with a mouse. QPushButton::click(), used where only the command matters, runs the
// handler without moving the focus.
void click(QWidget *w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

/// Clicks the arrow button at one end of a horizontal scroll bar.
void clickArrow(QScrollBar *bar, bool right) {
    // QScrollBar::initStyleOption is protected, so the option is filled by hand from the bar's
    // public state for the style to work out the arrows.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    // The arrow's place depends on the running style, so it is asked for rather than assumed. The
    // rectangle is in the bar's own coordinates, which is what mouseClick expects.
    const QRect arrow = bar->style()->subControlRect(
        QStyle::CC_ScrollBar, &option,
        right ? QStyle::SC_ScrollBarAddLine : QStyle::SC_ScrollBarSubLine, bar);
    QTest::mouseClick(bar, Qt::LeftButton, {}, arrow.center());
}

} // namespace

// The other tests start from these values: the tempo test counts from 100, and the mode tests
// expect the return to entry 0 and its name.
TEST_F(MainWindowTest, StartStateIsTheDesignedOne) {
    window();
    EXPECT_FALSE(child<QPushButton>("Command2")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("Command5")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("Command1")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("Command3")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>("Option1")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("Option2")->isChecked());

    auto *combo = child<QComboBox>("Combo1");
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_TRUE(combo->isEditable());
    // The trailing space belongs to the entry. Comparisons are exact, so a trimmed list fails here
    // and at "Clavinet ", while "Celesta" has no space.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Acoustic grand piano "));
    EXPECT_EQ(combo->currentIndex(), 0);
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    EXPECT_EQ(entries, ruvo::ui::instrumentList());
    // An ASSERT, since the lines below index up to entries[15] and a shorter list would be read
    // past its end.
    ASSERT_EQ(entries.size(), 16);
    EXPECT_EQ(entries[7], QStringLiteral("Clavinet "));
    EXPECT_EQ(entries[8], QStringLiteral("Celesta"));
    EXPECT_EQ(entries[15], QStringLiteral("Dulcimer"));

    auto *bar = child<QScrollBar>("HScroll1");
    EXPECT_EQ(bar->minimum(), 50);
    EXPECT_EQ(bar->maximum(), 300);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(bar->singleStep(), 1);
    EXPECT_EQ(child<QLineEdit>("Text3")->text(), QStringLiteral("100"));
    EXPECT_FALSE(child<QLineEdit>("Text3")->isEnabled());

    EXPECT_EQ(crLfText(child<QPlainTextEdit>("Text1")), ruvo::ui::samplePoem());
    EXPECT_EQ(child<QLineEdit>("Text4")->text(), ruvo::defaultStripSet());
    EXPECT_EQ(child<QListView>("List1")->model()->rowCount(), 0);
    EXPECT_TRUE(child<QPlainTextEdit>("Text5")->toPlainText().isEmpty());
    EXPECT_TRUE(window().picture1()->persistent());
}

TEST_F(MainWindowTest, TypingInMidiModeReturnsToSpeakerModeAndParksTheFocus) {
    window();
    auto *text1 = child<QPlainTextEdit>("Text1");
    auto *combo = child<QComboBox>("Combo1");
    // The conversion enables Command2, so the check after the key shows that the edit disabled it
    // again.
    child<QPushButton>("Command1")->click();
    ASSERT_TRUE(child<QPushButton>("Command2")->isEnabled());
    child<QPushButton>("Command5")->setEnabled(true); // as after a melody in MIDI mode

    click(child<QRadioButton>("Option2"));
    ASSERT_TRUE(child<QRadioButton>("Option2")->isChecked());
    EXPECT_TRUE(combo->isEnabled());
    // Any entry but 0 would do: the return to the first instrument has to be visible as a change.
    combo->setCurrentIndex(5);

    // Switching the mode parks the focus, so Text1 has to be clicked before it can be typed into.
    // The caret lands wherever the centre of the widget falls, which is why the result is checked
    // by length and content and not by position.
    click(text1);
    ASSERT_TRUE(text1->hasFocus());
    const QString before = text1->toPlainText();
    typeText(text1, QStringLiteral("ё"));
    EXPECT_EQ(text1->toPlainText().size(), before.size() + 1);
    EXPECT_TRUE(text1->toPlainText().contains(u'ё'));

    EXPECT_TRUE(child<QRadioButton>("Option1")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("Option2")->isChecked());
    EXPECT_FALSE(child<QPushButton>("Command2")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("Command5")->isEnabled());
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Acoustic grand piano "));
    EXPECT_TRUE(focusIsParked());

    // The next key goes where the focus is, the window itself, not into Text1.
    const QString afterFirstKey = text1->toPlainText();
    // Parked means that no widget of the application has the keyboard focus. The key is therefore
    // sent to the window itself, and Text1 must stay as the first key left it.
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    typeText(&window(), QStringLiteral("ю"));
    EXPECT_EQ(text1->toPlainText(), afterFirstKey);
}

// The counterpart of the MIDI case: the edit still disables Command2, but there is no mode to
// switch back from, so the focus stays and the second letter lands right after the first.
TEST_F(MainWindowTest, TypingInSpeakerModeKeepsTheFocusInText1) {
    window();
    auto *text1 = child<QPlainTextEdit>("Text1");
    child<QPushButton>("Command1")->click();
    click(text1);
    typeText(text1, QStringLiteral("а"));
    typeText(text1, QStringLiteral("б"));
    EXPECT_TRUE(text1->hasFocus());
    EXPECT_TRUE(text1->toPlainText().contains(QStringLiteral("аб")));
    EXPECT_FALSE(child<QPushButton>("Command2")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>("Option1")->isChecked());
}

TEST_F(MainWindowTest, Command3InsertsTheApostropheAtTheCaret) {
    window();
    auto *text1 = child<QPlainTextEdit>("Text1");
    text1->setPlainText(QStringLiteral("мама"));
    // textCursor() returns a copy, so the new position takes effect only through setTextCursor.
    // Position 2 lies between the two syllables, and the inserted character moves the caret to 3.
    QTextCursor cursor = text1->textCursor();
    cursor.setPosition(2);
    text1->setTextCursor(cursor);
    // Enabled after setPlainText, because a change of the text disables Command5 and would undo
    // this.
    child<QPushButton>("Command5")->setEnabled(true);

    click(child<QPushButton>("Command3"));
    EXPECT_EQ(text1->toPlainText(), QStringLiteral("ма'ма"));
    EXPECT_EQ(text1->textCursor().position(), 3);
    EXPECT_TRUE(text1->hasFocus());
    EXPECT_FALSE(child<QPushButton>("Command5")->isEnabled());
}

TEST_F(MainWindowTest, Command3ReplacesTheSelectionByOneApostrophe) {
    window();
    auto *text1 = child<QPlainTextEdit>("Text1");
    text1->setPlainText(QStringLiteral("папа мама"));
    QTextCursor cursor = text1->textCursor();
    // Positions 2 to 7 select "па ма" out of "папа мама". What remains is "па" and "ма", with the
    // one apostrophe between them and the caret behind it at 3.
    cursor.setPosition(2);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    text1->setTextCursor(cursor);
    // Converted only after the text is set, since a later change would disable Command2 before the
    // click under test.
    child<QPushButton>("Command1")->click();

    click(child<QPushButton>("Command3"));
    EXPECT_EQ(text1->toPlainText(), QStringLiteral("па'ма"));
    EXPECT_EQ(text1->textCursor().position(), 3);
    EXPECT_FALSE(text1->textCursor().hasSelection());
    EXPECT_FALSE(child<QPushButton>("Command2")->isEnabled()) << "the text changed";
}

// The inserted apostrophe changes the text, which leaves MIDI mode, and that parks the focus as
// typing does. Text1 ends up focused only if it is given the focus after the change.
TEST_F(MainWindowTest, Command3InMidiModeGivesTheFocusBackToText1) {
    window();
    click(child<QRadioButton>("Option2"));
    auto *text1 = child<QPlainTextEdit>("Text1");
    click(child<QPushButton>("Command3"));
    EXPECT_TRUE(child<QRadioButton>("Option1")->isChecked())
        << "the change returned to speaker mode";
    EXPECT_FALSE(child<QComboBox>("Combo1")->isEnabled());
    EXPECT_TRUE(text1->hasFocus());
}

TEST_F(MainWindowTest, EverySwitchOfTheModeReturnsToTheFirstInstrument) {
    window();
    auto *combo = child<QComboBox>("Combo1");
    click(child<QRadioButton>("Option2"));
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_TRUE(focusIsParked());
    // Moves off entry 0, so that the switch back to Option1 has something to reset.
    combo->setCurrentIndex(9);
    EXPECT_EQ(window().instrumentIndex(), 9);

    child<QPushButton>("Command5")->setEnabled(true);
    click(child<QRadioButton>("Option1"));
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(child<QPushButton>("Command5")->isEnabled());
    EXPECT_TRUE(focusIsParked());

    // Command5 was disabled on leaving MIDI mode and must stay so on the way back.
    click(child<QRadioButton>("Option2"));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Acoustic grand piano "));
    EXPECT_FALSE(child<QPushButton>("Command5")->isEnabled())
        << "MIDI mode alone does not enable the auto-composition";
}

TEST_F(MainWindowTest, Combo1ChoiceParksTheFocusAndATypedNameMeansTheFirstInstrument) {
    window();
    auto *combo = child<QComboBox>("Combo1");
    click(child<QRadioButton>("Option2"));
    combo->setFocus();
    ASSERT_TRUE(combo->hasFocus());
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(window().instrumentIndex(), 1);
    EXPECT_TRUE(focusIsParked()) << "a choice parks the focus";

    // The choice above parked the focus, so the combo box needs it again. Selecting all first
    // makes the typed name replace the current one instead of being added to it.
    combo->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), "Bagpipe");
    EXPECT_EQ(combo->currentText(), QStringLiteral("Bagpipe"));
    EXPECT_EQ(window().instrumentIndex(), 0);
    // A typed name that is in the list counts as its entry, here 12, while "Bagpipe" stays as the
    // text but gives instrument 0.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), "Marimba");
    EXPECT_EQ(window().instrumentIndex(), 12);
}

TEST_F(MainWindowTest, TempoScrollBarKeepsText3InStepAndStopsAtItsLimits) {
    window();
    auto *bar = child<QScrollBar>("HScroll1");
    auto *text3 = child<QLineEdit>("Text3");
    // From the initial 100, one step right gives 101, and two steps left give 99.
    clickArrow(bar, true);
    EXPECT_EQ(bar->value(), 101);
    EXPECT_EQ(text3->text(), QStringLiteral("101"));
    EXPECT_TRUE(focusIsParked());
    clickArrow(bar, false);
    clickArrow(bar, false);
    EXPECT_EQ(text3->text(), QStringLiteral("99"));

    // One step below the maximum: the first click reaches 300 and the second has no room left. The
    // same is done from 51 at the lower end.
    bar->setValue(299);
    clickArrow(bar, true);
    clickArrow(bar, true);
    EXPECT_EQ(bar->value(), 300);
    EXPECT_EQ(text3->text(), QStringLiteral("300"));
    bar->setValue(51);
    clickArrow(bar, false);
    clickArrow(bar, false);
    EXPECT_EQ(bar->value(), 50);
    EXPECT_EQ(text3->text(), QStringLiteral("50"));
    // QScrollBar clamps the value to its maximum, so Text3 must show the clamped 300 and not the
    // number asked for.
    bar->setValue(1000);
    EXPECT_EQ(text3->text(), QStringLiteral("300"));
}

// Needs no window: CR LF pairs must pass unchanged, while a lone \n, a lone \r and Qt's paragraph
// separator each become one pair. "\r\r\n" is a lone \r followed by a pair, so it gives two
// breaks, not three, and an empty string stays empty.
TEST(WindowText, EveryLineBreakBecomesCrLf) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("а\nб"), QStringLiteral("а\r\nб")},
        {QStringLiteral("а\r\nб\r\n"), QStringLiteral("а\r\nб\r\n")},
        {QStringLiteral("а\rб"), QStringLiteral("а\r\nб")},
        {QStringLiteral("а\n\nб"), QStringLiteral("а\r\n\r\nб")},
        {QStringLiteral("а") + QChar::ParagraphSeparator, QStringLiteral("а\r\n")},
        {QStringLiteral("\r\r\n"), QStringLiteral("\r\n\r\n")},
        {QString(), QString()},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(ruvo::withCrLfBreaks(in), out) << in.toStdString();
}
