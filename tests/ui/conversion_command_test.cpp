// The conversion command through the window: the sample poem, the table from the store,
// typed line breaks, one conversion at a time, and a long poem.
#include "conversion/conversion.h"
#include "notation/vowel_table_store.h"
#include "ui/picture_box.h"
#include "ui_fixture.h"

#include <QElapsedTimer>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <iostream>

using ruvo::testing::MainWindowTest;
using ruvo::testing::typeText;
using ruvo::testing::YieldPoint;

namespace {

// The 44 entries fall into four groups, each closed by a pause: 11 notes, 9 notes, then the same
// again. The blank that ends the first literal matters, because the two literals are joined before
// the split and would otherwise meet as "1P2A4".
const QStringList kSampleEntries =
    QStringLiteral(
        "2E3 1A3 2G4 2A4 1E3 2G4 2E4 1G4 2A4 2D3 1G4 1P 2D3 1A4 2G4 2E3 1C3 2A3 2E3 1E3 2E3 1P "
        "2A4 1A4 2A3 2A4 1D4 2E3 2E3 1C3 2A3 2E3 1G4 1P 2D3 1D4 2D3 2G4 1E3 2A4 2D3 1E3 2E3 1P")
        .split(u' ');

/// The 59 strip characters and the two passes of ten rows each let the window have its
/// events.
constexpr int kYieldsPerConversion = 59 + 20;
/// The first conversion also reads the thirty row values of the store, yielding before each.
constexpr int kStoreLoadYields = 30;

// Reads the rows through the view's model, as the user sees them, so a test can compare them with
// noteList() and catch the two drifting apart.
QStringList shownEntries(QListView *list) {
    QStringList entries;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        entries << list->model()->index(row, 0).data().toString();
    return entries;
}

// Stops at the first pixel that differs. An image without pixels gives true.
bool allPixelsAre(const QImage &image, QColor colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != colour)
                return false;
    return true;
}

} // namespace

TEST_F(MainWindowTest, SamplePoemFillsList1WithTheFortyFourEntries) {
    window();
    auto *list = child<QListView>("List1");
    ruvo::ui::PictureBox *graph = window().picture1();
    ruvo::ui::PictureBox *panel = window().picture2();
    graph->setFillSolid();
    graph->setFillColour(0x0000FF);
    graph->drawCircle(600, 600, 300);
    // Proves that the circle left ink, since the check for a cleared graph after the conversion
    // would otherwise pass on a graph that was blank all along.
    ASSERT_FALSE(allPixelsAre(graph->image(), graph->resolve(graph->backColour())));
    panel->setBackColour(0x00FF00);
    // Enabled by hand, so that finding it disabled afterwards is the conversion's doing.
    child<QPushButton>("Command5")->setEnabled(true);

    // The click returns only when the whole conversion has run, its yields included, so the checks
    // can follow without a wait.
    QTest::mouseClick(child<QPushButton>("Command1"), Qt::LeftButton);
    EXPECT_EQ(shownEntries(list), kSampleEntries);
    EXPECT_EQ(QStringList(window().noteList()), kSampleEntries);
    EXPECT_TRUE(child<QPushButton>("Command2")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("Command5")->isEnabled());
    EXPECT_TRUE(focusIsParked());
    EXPECT_TRUE(allPixelsAre(graph->image(), graph->resolve(graph->backColour())))
        << "the graph is cleared";
    EXPECT_EQ(panel->backColour(), 0x00FF00) << "the colour panel is not";
    // 30 yields for the store and 79 for the conversion make 109.
    EXPECT_EQ(services.yields(), kStoreLoadYields + kYieldsPerConversion);

    // A second conversion replaces the list, it does not add to it.
    QTest::mouseClick(child<QPushButton>("Command1"), Qt::LeftButton);
    EXPECT_EQ(shownEntries(list), kSampleEntries);
}

TEST_F(MainWindowTest, ConversionReadsTheStoredTableOnceAndKeepsIt) {
    using namespace ruvo;
    // Both values go into the store before the first conversion, which is the one that reads them.
    const StoreAddress pause = pauseCodeAddress();
    ASSERT_TRUE(store->write(kStoreApplication, pause.section, pause.key, QStringLiteral("4P")));
    const StoreAddress row0 = unstressedCodeAddress(0);
    ASSERT_TRUE(store->write(kStoreApplication, row0.section, row0.key, QStringLiteral("2C5")));
    window();
    auto *text1 = child<QPlainTextEdit>("Text1");
    text1->setPlainText(QStringLiteral("мама\n\nпапа"));
    child<QPushButton>("Command1")->click();
    // Each а takes row 0 and each line break gives one pause, so the empty line shows as a second
    // 4P in a row. The last line has no break after it and so no pause.
    EXPECT_EQ(shownEntries(child<QListView>("List1")),
              QStringList({"2C5", "2C5", "4P", "4P", "2C5", "2C5"}));

    // Until the settings window exists the table is read from the store at the first use.
    ASSERT_TRUE(store->write(kStoreApplication, pause.section, pause.key, QStringLiteral("2P")));
    child<QPushButton>("Command1")->click();
    // Entry 2 is the first pause. It would be 2P had the second conversion gone back to the store.
    EXPECT_EQ(shownEntries(child<QListView>("List1")).at(2), QStringLiteral("4P"));
}

TEST_F(MainWindowTest, TypedLinesConvertWithTheirBreaks) {
    window();
    auto *text1 = child<QPlainTextEdit>("Text1");
    text1->clear();
    QTest::mouseClick(text1->viewport(), Qt::LeftButton);
    for (const QString &key : {QStringLiteral("М"), QStringLiteral("а"), QStringLiteral("'")})
        typeText(text1, key);
    QTest::keyClick(text1, Qt::Key_Return);
    for (const QString &key : {QStringLiteral("x"), QStringLiteral("о")})
        typeText(text1, key);
    QTest::keyClick(text1, Qt::Key_Enter);
    child<QPushButton>("Command1")->click();
    // Only the two vowels and the two breaks give entries: the consonant, the apostrophe and the
    // Latin x add none of their own, and the keypad's Enter breaks a line just as Return does.
    EXPECT_EQ(shownEntries(child<QListView>("List1")), QStringList({"1E3", "1P", "2D3", "1P"}));
}

TEST_F(MainWindowTest, EmptyTextGivesAnEmptyListAndEnablesPlay) {
    window();
    child<QPlainTextEdit>("Text1")->clear();
    child<QPushButton>("Command1")->click();
    EXPECT_EQ(child<QListView>("List1")->model()->rowCount(), 0);
    EXPECT_TRUE(child<QPushButton>("Command2")->isEnabled());
    EXPECT_TRUE(window().noteList().isEmpty());
}

TEST_F(MainWindowTest, ClicksDuringAConversionAreIgnored) {
    window();
    auto *command1 = child<QPushButton>("Command1");
    int clicksDelivered = 0;
    QObject::connect(command1, &QPushButton::clicked, [&] { ++clicksDelivered; });
    bool sawRunning = false;
    // The hook runs inside the conversion, at each of its yields. Yields 1 and 40 both lie within
    // the 109 of this first conversion.
    services.onYield = [&](const YieldPoint &at) {
        sawRunning = sawRunning || window().converting();
        if (at.number == 1 || at.number == 40) // a real click, waiting in the event queue
            QMetaObject::invokeMethod(command1, &QPushButton::click, Qt::QueuedConnection);
    };
    command1->click();
    // The test's own click and the two queued ones. A disabled button ignores click() and emits
    // nothing, so the count also shows that Command1 stays enabled and that the command itself
    // turns the extra clicks away.
    EXPECT_EQ(clicksDelivered, 3) << "the queued clicks did arrive during the yields";
    EXPECT_TRUE(sawRunning);
    EXPECT_FALSE(window().converting());
    EXPECT_EQ(services.yields(), kStoreLoadYields + kYieldsPerConversion)
        << "no second conversion ran";
    EXPECT_EQ(shownEntries(child<QListView>("List1")), kSampleEntries);

    services.onYield = nullptr;
    command1->click();
    // 30 + 2 * 79 = 188: the store's 30 yields are not repeated, as the table is kept from the
    // first conversion.
    EXPECT_EQ(services.yields(), kStoreLoadYields + 2 * kYieldsPerConversion)
        << "the next click converts again";
}

TEST_F(MainWindowTest, EditDuringAConversionDisablesPlayUntilItsEnd) {
    window();
    auto *text1 = child<QPlainTextEdit>("Text1");
    bool disabledMeanwhile = false;
    services.onYield = [&](const YieldPoint &at) {
        if (at.number == 10) {
            text1->setPlainText(QStringLiteral("а"));
            // Noted here, within the yield, because the end of the conversion enables the button
            // again and a later look would miss it.
            disabledMeanwhile = !child<QPushButton>("Command2")->isEnabled();
        }
    };
    child<QPushButton>("Command1")->click();
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_EQ(shownEntries(child<QListView>("List1")), kSampleEntries)
        << "the text was taken when the conversion started";
    EXPECT_TRUE(child<QPushButton>("Command2")->isEnabled());
}

TEST_F(MainWindowTest, ClosingTheWindowDuringAConversionEndsItCleanly) {
    window();
    services.onYield = [&](const YieldPoint &at) {
        if (at.number == 30)
            destroyWindow();
    };
    // The click is queued so that nothing of the window is on the stack above the handler.
    QMetaObject::invokeMethod(child<QPushButton>("Command1"), &QPushButton::click,
                              Qt::QueuedConnection);
    // Runs the event loop, which delivers the queued click. The conversion then starts and reaches
    // its 30th yield within this wait.
    QTest::qWait(50);
    // An undisturbed first conversion yields 109 times, so a count of 30 shows that it returned
    // straight after the yield that destroyed its window.
    EXPECT_EQ(services.yields(), 30) << "no yield after the window went";
}

// A logged check, not a timed test: how long the window goes without handling its events
// while a poem of 1 MiB converts. The longest gap is printed and recorded.
TEST_F(MainWindowTest, LongPoemConvertsWhileTheWindowAnswers) {
    window();
    QString poem;
    const QString sample = ruvo::ui::samplePoem();
    // A QString holds two bytes per character, so the loop ends at 524288 characters or just
    // above. Adding whole samples keeps the division below exact and the expected number of
    // entries a multiple of 44.
    while (poem.size() * 2 < (1 << 20))
        poem += sample;
    const qsizetype repeats = poem.size() / sample.size();
    child<QPlainTextEdit>("Text1")->setPlainText(poem);

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    services.onYield = [&](const YieldPoint &) {
        // The gap runs from the previous yield, or for the first one from the start of the clock
        // just before the click, where last is still 0.
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    };
    auto *list = child<QListView>("List1");
    clock.start();
    child<QPushButton>("Command1")->click();
    list->repaint(); // the first rows drawn
    QApplication::processEvents();
    // Closes the last gap, from the final yield to the end of the first drawing, which no yield
    // would measure.
    longestGap = std::max(longestGap, clock.elapsed() - last);
    const qint64 total = clock.elapsed();

    // The sample ends with a pause, so copies set end to end do not run into each other and each
    // gives its full 44 entries.
    EXPECT_EQ(window().noteList().size(), repeats * kSampleEntries.size());
    EXPECT_EQ(list->model()->rowCount(), repeats * kSampleEntries.size());
    EXPECT_EQ(list->model()->index(list->model()->rowCount() - 1, 0).data().toString(),
              QStringLiteral("1P"));
    std::cout << "1 MiB poem (" << poem.size() * 2 << " bytes, " << window().noteList().size()
              << " entries): longest time without events " << longestGap << " ms, total " << total
              << " ms\n";
    RecordProperty("longest_gap_ms", static_cast<int>(longestGap));
    RecordProperty("total_ms", static_cast<int>(total));
}

TEST_F(MainWindowTest, TextAboveTheInputLimitIsRefusedWithAMessage) {
    QTest::mouseClick(child<QPushButton>("Command1"), Qt::LeftButton);
    // Fills the list first, so that the refusal below has something to leave untouched.
    ASSERT_EQ(QStringList(window().noteList()), kSampleEntries);
    // 20 letters of two bytes and a line break, which the conversion sees as CR LF: 42 bytes
    const QString text = QString(10, QChar(0x0430)) + u'\n' + QString(10, QChar(0x0430));
    child<QPlainTextEdit>("Text1")->setPlainText(text);
    window().setTextInputLimit(41);
    QTest::mouseClick(child<QPushButton>("Command1"), Qt::LeftButton);
    // The message is a child of the window and is still open when the click has returned, so it
    // does not block the caller and can be looked up by its object name.
    auto *message = window().findChild<QMessageBox *>(QStringLiteral("TextTooLargeMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    // The noun must agree with the number: 41 takes the singular байта, where most numbers would
    // take байтов.
    EXPECT_TRUE(message->text().contains(QStringLiteral("больше 41 байта ")))
        << message->text().toStdString();
    EXPECT_EQ(QStringList(window().noteList()), kSampleEntries) << "the list stays as it was";
    EXPECT_FALSE(child<QPushButton>("Command2")->isEnabled()) << "the edit still disables play";
    message->close();

    // The limit is inclusive and is looked at when a conversion starts, so the same text, not set
    // again, now passes with its 42 bytes.
    window().setTextInputLimit(42);
    QTest::mouseClick(child<QPushButton>("Command1"), Qt::LeftButton);
    // Ten vowels, one pause for the break and ten vowels.
    EXPECT_EQ(window().noteList().size(), 21) << "at the limit the text converts";
    EXPECT_TRUE(child<QPushButton>("Command2")->isEnabled());
}
