// The score window ("Ноты") on real widgets: opened from List1's menu and its key, following
// each conversion, its notes drawn one notehead per note entry, the sounding note lit in its
// vowel's colour during a run on the virtual clock, the links with List1 and Text1, zoom, its
// size and place in a real settings file, and its PDF and SVG read by poppler and librsvg.

#include "export/music_export.h"
#include "platform/settings/ini_settings_store.h"
#include "platform/trace/trace_midi_output.h"
#include "platform/trace/tracing_sound_services.h"
#include "sequencer/out.h"
#include "support/fake_services.h"
#include "ui/main_window.h"
#include "ui/score_view.h"
#include "ui/score_window.h"
#include "ui/vowel_table_source.h"

#include <QAction>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>

using namespace ruvo;
using ruvo::testing::FakeServices;
using ruvo::testing::YieldPoint;

namespace {

/// Lermontov, "Парус": another poem than the sample, of another length.
const QString kSail = QStringLiteral("Беле'ет па'рус одино'кий\n"
                                     "В тума'не мо'ря голубо'м!..\n");

/// The default table's colours of the sample's vowels, red + 256 green + 65536 blue.
QColor tableColour(ColourValue value) {
    return {value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF};
}

/// Pixels of `image` within `rect` that are `colour`, give or take antialiasing's blend.
int pixelsOf(const QImage &image, const QRect &rect, const QColor &colour) {
    int n = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor at = image.pixelColor(x, y);
            n += std::abs(at.red() - colour.red()) < 12 &&
                         std::abs(at.green() - colour.green()) < 12 &&
                         std::abs(at.blue() - colour.blue()) < 12
                     ? 1
                     : 0;
        }
    return n;
}

/// Pixels of `image` within `rect` darker than mid grey: ink.
int inkIn(const QImage &image, const QRect &rect) {
    int n = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

class ScoreWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settings.isValid());
        makeWindow();
    }

    void makeWindow() {
        form.reset();
        store = std::make_unique<IniSettingsStore>(settings.path());
        tables = std::make_unique<ui::StoredVowelTableSource>(store.get(), [] {});
        form = std::make_unique<ui::Form1>(
            ui::Form1Context{services, *tables, device, store.get(), {}, &exports}, 96);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    template <typename W> W *child(const char *name) {
        return form->findChild<W *>(QLatin1String(name));
    }
    void convert() { child<QPushButton>("Command1")->click(); }
    void setPoem(const QString &text) { child<QPlainTextEdit>("Text1")->setPlainText(text); }

    /// The score window, shown, once it has engraved what it was asked for.
    ui::ScoreWindow &shownScore() {
        ui::ScoreWindow *score = form->scoreWindow();
        EXPECT_NE(score, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([score] { return !score->engraving(); }, 30000));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(score));
        return *score;
    }
    ui::ScoreWindow &openScore() {
        convert();
        form->showScoreWindow();
        return shownScore();
    }
    ui::ScoreView &view() { return form->scoreWindow()->view(); }

    /// The entries of the note list that are notes, not pauses.
    std::set<int> noteEntries() {
        const QString pause = tables->currentTable().pauseCode();
        std::set<int> entries;
        for (qsizetype i = 0; i < form->noteList().size(); ++i)
            if (form->noteList().view(i) != pause)
                entries.insert(static_cast<int>(i));
        return entries;
    }
    /// How many noteheads the engraving drew for each entry.
    std::map<int, int> noteheadsPerEntry() {
        std::map<int, int> count;
        for (const EngravedItem &item : view().score().items())
            if (item.kind == EngravedKind::Notehead)
                ++count[item.entry];
        return count;
    }
    /// The notehead of `entry` in the view, in its pixels.
    QRect notehead(int entry) {
        for (const EngravedItem &item : view().score().items())
            if (item.kind == EngravedKind::Notehead && item.entry == entry)
                return view().toScreen(item.rect).toAlignedRect();
        return {};
    }
    /// The colour of the vowel of `entry` in the default table.
    QColor vowelColour(int entry) {
        const QString code = form->noteList().at(entry);
        const VowelTable table = tables->currentTable();
        for (const VowelRow &row : table.rows())
            if (code == row.stressedCode || code == row.unstressedCode)
                return tableColour(row.colour);
        return {};
    }
    void expectOneNoteheadPerNote() {
        std::map<int, int> expected;
        for (const int entry : noteEntries())
            expected[entry] = 1;
        EXPECT_EQ(noteheadsPerEntry(), expected);
        const QImage picture = view().grab().toImage();
        for (const int entry : noteEntries())
            EXPECT_GT(inkIn(picture, notehead(entry)), 4) << "entry " << entry;
    }

    QTemporaryDir settings;
    std::unique_ptr<IniSettingsStore> store;
    std::unique_ptr<ui::StoredVowelTableSource> tables;
    FakeServices clock;
    TraceLog log{[](const QString &) {}};
    TracingSoundServices services{clock, log};
    TraceMidiOutput device{clock, log};
    FileExport exports;
    std::unique_ptr<ui::Form1> form;
};

} // namespace

TEST_F(ScoreWindowTest, OpensFromTheNoteListMenuWithOneNoteheadPerNote) {
    convert();
    std::unique_ptr<QMenu> menu(form->createList1ContextMenu());
    QAction *show = menu->findChild<QAction *>(QStringLiteral("ShowScore"));
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text(), QStringLiteral("Показать ноты"));
    EXPECT_EQ(show->shortcut(), QKeySequence(Qt::Key_F7));
    show->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->scoreWindow() != nullptr; }));
    ui::ScoreWindow &score = shownScore();
    EXPECT_EQ(score.windowTitle(), QStringLiteral("Ноты"));
    EXPECT_EQ(score.windowModality(), Qt::NonModal);
    EXPECT_FALSE(score.minimumSize() == score.maximumSize()); // resizable
    EXPECT_EQ(noteEntries().size(), 40u);
    expectOneNoteheadPerNote();
}

TEST_F(ScoreWindowTest, FollowsEveryNewConversion) {
    convert();
    QTest::keyClick(form.get(), Qt::Key_F7);
    shownScore();
    const std::map<int, int> sample = noteheadsPerEntry();
    setPoem(kSail);
    convert();
    // the window follows without being asked again
    shownScore();
    EXPECT_NE(noteheadsPerEntry(), sample);
    expectOneNoteheadPerNote();
}

class ScoreLightTest : public ScoreWindowTest, public ::testing::WithParamInterface<bool> {};

// At every yield of the run the entry that sounds (List1's current entry, as the run sets it)
// is the lit one, and its notehead is drawn in its vowel's colour; once the run ends no note
// is lit.
TEST_P(ScoreLightTest, SoundingNoteIsLitInItsVowelsColour) {
    openScore();
    if (GetParam())
        child<QRadioButton>("Option2")->click();
    auto *list = child<QListView>("List1");
    std::set<int> lit;
    int mismatches = 0;
    clock.onYield = [&](const YieldPoint &) {
        const int sounding = list->currentIndex().row();
        if (sounding < 0 || !noteEntries().count(sounding))
            return;
        // the lit note changes at the next entry's colour, after this yield
        if (view().litEntry() != sounding) {
            ++mismatches;
            return;
        }
        if (lit.count(sounding))
            return;
        lit.insert(sounding);
        EXPECT_EQ(view().litColour(), vowelColour(sounding)) << "entry " << sounding;
        const QImage picture = view().grab().toImage();
        EXPECT_GT(pixelsOf(picture, notehead(sounding), vowelColour(sounding)), 4)
            << "entry " << sounding;
    };
    child<QPushButton>("Command2")->click();
    clock.onYield = nullptr;
    EXPECT_EQ(lit, noteEntries());
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(view().litEntry(), -1);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScoreLightTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Midi" : "Speaker"; });

// The auto-composition plays the melody's cells (the first line of Text5, two characters a
// step): while the step of a note's cell plays, the note is lit in its vowel's colour; none once
// it ends.
TEST_F(ScoreWindowTest, AutoCompositionLightsTheNoteWhoseCellSounds) {
    openScore();
    child<QRadioButton>("Option2")->click();
    child<QPushButton>("Command2")->click();
    const QString melody = form->text5().section(QStringLiteral("\r\n"), 0, 0).section(u':', 1);
    const std::set<int> entries = noteEntries();
    std::map<int, int> noteOfStep; // the step of each note's cell: that note's entry
    auto entry = entries.begin();
    for (int step = 0; step * 2 < melody.size() && entry != entries.end(); ++step)
        if (melody.mid(step * 2, 2) != u"..")
            noteOfStep[step] = *entry++;
    ASSERT_EQ(noteOfStep.size(), entries.size());
    std::set<int> lit;
    int next = -1;
    clock.onYield = [&](const YieldPoint &) {
        if (form->xo().progress().step == next)
            return;
        next = form->xo().progress().step;
        const int sounding = next - 1;
        const auto note = noteOfStep.find(sounding);
        if (note != noteOfStep.end()) {
            EXPECT_EQ(view().litEntry(), note->second) << "step " << sounding;
            EXPECT_EQ(view().litColour(), vowelColour(note->second)) << "step " << sounding;
            lit.insert(view().litEntry());
        } else if (entries.count(view().litEntry())) {
            // an empty cell: the note before it rings on (or a pause's rest is lit)
            const auto before = noteOfStep.upper_bound(sounding);
            ASSERT_NE(before, noteOfStep.begin());
            EXPECT_EQ(view().litEntry(), std::prev(before)->second) << "step " << sounding;
        }
    };
    child<QPushButton>("Command5")->click();
    clock.onYield = nullptr;
    EXPECT_EQ(lit, entries);
    EXPECT_EQ(view().litEntry(), -1);
}

// A score taller than its window: the view follows the lit note, and the keyboard focus stays
// where it was.
TEST_F(ScoreWindowTest, LitNoteStaysInViewAndTheFocusStays) {
    QString poem;
    for (int i = 0; i < 4; ++i)
        poem += ui::samplePoem();
    setPoem(poem);
    ui::ScoreWindow &score = openScore();
    score.resize(420, 260);
    ASSERT_TRUE(QTest::qWaitFor([&] { return score.size() == QSize(420, 260); }));
    auto *focus = QApplication::focusWidget();
    int checked = 0;
    clock.onYield = [&](const YieldPoint &) {
        const int lit = view().litEntry();
        if (lit < 0)
            return;
        const QRect visible = view().visibleRegion().boundingRect();
        EXPECT_TRUE(visible.contains(view().entryRectOnScreen(lit).center())) << "entry " << lit;
        EXPECT_EQ(QApplication::focusWidget(), focus);
        ++checked;
    };
    child<QPushButton>("Command2")->click();
    clock.onYield = nullptr;
    EXPECT_GT(checked, 150);
}

TEST_F(ScoreWindowTest, EscapeEndsTheLightingWithTheRun) {
    openScore();
    clock.resetYields();
    int litAtStop = -1;
    clock.onYield = [&](const YieldPoint &at) {
        if (at.number == 6) {
            litAtStop = view().litEntry();
            // in the score window, which has the keys since it was shown
            QTest::keyClick(form->scoreWindow(), Qt::Key_Escape);
        }
    };
    child<QPushButton>("Command2")->click();
    clock.onYield = nullptr;
    EXPECT_GE(litAtStop, 0);
    EXPECT_EQ(view().litEntry(), -1);
}

TEST_F(ScoreWindowTest, ClickOnANoteSelectsItsEntryAndSyllable) {
    openScore();
    // "Как ны'не сбира'ется ве'щий Оле'г": entry 7 is "ве'"
    const int entry = 7;
    QTest::mouseClick(&view(), Qt::LeftButton, {}, notehead(entry).center());
    EXPECT_EQ(child<QListView>("List1")->currentIndex().row(), entry);
    const auto selections = child<QPlainTextEdit>("Text1")->extraSelections();
    ASSERT_EQ(selections.size(), 1);
    EXPECT_EQ(selections[0].cursor.selectedText(), QStringLiteral("ве'"));
    EXPECT_EQ(view().litEntry(), entry);
    EXPECT_EQ(view().litColour(), vowelColour(entry));
    // no note there: nothing changes
    QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(child<QListView>("List1")->currentIndex().row(), entry);
}

TEST_F(ScoreWindowTest, CaretOnASyllableLightsItsNote) {
    openScore();
    auto *text1 = child<QPlainTextEdit>("Text1");
    const struct {
        const char16_t *before; ///< the caret goes after the first of it in Text1
        int entry;
    } cases[] = {
        {u"Как ны'не сбира'ется ве'щий Ол", 10},  // "ле'г", in the first line
        {u"Отмсти", 13},                          // "сти'": after a line break
        {u"Обрё'к он меча'м и пожа'ра", 42},      // the last line's last syllable
        {u"Отмсти'ть неразу'мным хаза'рам.", -1}, // after the full stop: no syllable
    };
    for (const auto &c : cases) {
        const QString before = QString::fromUtf16(c.before);
        QTextCursor cursor = text1->textCursor();
        cursor.setPosition(static_cast<int>(text1->toPlainText().indexOf(before) + before.size()));
        text1->setTextCursor(cursor);
        EXPECT_EQ(view().litEntry(), c.entry) << before.toStdString();
        if (c.entry >= 0)
            EXPECT_EQ(view().litColour(), vowelColour(c.entry)) << before.toStdString();
    }
}

TEST_F(ScoreWindowTest, ZoomFollowsControlWheelAndKeys) {
    ui::ScoreWindow &score = openScore();
    const QSize atOne = view().size();
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at = view().rect().center();
        QWheelEvent event(at, view().mapToGlobal(at), {}, {0, delta}, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view(), &event);
    };
    wheel(120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view().zoom(), ui::ScoreView::kZoomStep);
    EXPECT_GT(view().width(), atOne.width());
    wheel(120, Qt::NoModifier); // scrolls, no zoom
    EXPECT_DOUBLE_EQ(view().zoom(), ui::ScoreView::kZoomStep);
    score.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&score));
    QTest::keyClick(&score, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view().zoom(), 1.0);
    EXPECT_EQ(view().size(), atOne);
    QTest::keyClick(&score, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view().zoom(), 1 / ui::ScoreView::kZoomStep);
    EXPECT_LT(view().width(), atOne.width());
    QTest::keyClick(&score, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&score, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view().zoom(), ui::ScoreView::kZoomStep);
    // the notes are where the engraving's items say at the new scale too
    expectOneNoteheadPerNote();
}

TEST_F(ScoreWindowTest, SizeAndPlaceAreKeptInTheSettingsFile) {
    ui::ScoreWindow &score = openScore();
    score.resize(701, 503);
    score.move(37, 41);
    const QPoint place = score.pos();
    score.close();
    QFile kept(settings.filePath(QStringLiteral("windows.ini")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("Score="));
    // a new run of the program on the same settings folder
    makeWindow();
    form->showScoreWindow();
    ui::ScoreWindow &again = shownScore();
    EXPECT_EQ(again.size(), QSize(701, 503));
    EXPECT_EQ(again.pos(), place);
}

namespace {

/// What `program` with `args` prints; empty when it fails.
QString output(const QString &program, const QStringList &args) {
    QProcess run;
    run.start(program, args);
    if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit ||
        run.exitCode() != 0)
        return {};
    return QString::fromUtf8(run.readAllStandardOutput());
}

} // namespace

TEST_F(ScoreWindowTest, SavedPdfAndSvgAreReadByPopplerAndLibrsvg) {
    ui::ScoreWindow &score = openScore();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("ноты.pdf"));
    const QString svg = dir.filePath(QStringLiteral("ноты.svg"));
    ASSERT_TRUE(score.savePdf(pdf));
    ASSERT_TRUE(score.saveSvg(svg));
    const QString text = output(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Как ныне сбирается вещий Олег")))
        << text.toStdString();
    // the lyrics, syllable by syllable
    for (const char16_t *syllable : {u"ны", u"ха", u"за", u"бег"})
        EXPECT_TRUE(text.contains(u'\n' + QString::fromUtf16(syllable) + u'\n'))
            << text.toStdString();
    const QString png = dir.filePath(QStringLiteral("svg.png"));
    output(QStringLiteral("rsvg-convert"), {svg, QStringLiteral("-o"), png});
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(inkIn(picture.convertToFormat(QImage::Format_RGB32), picture.rect()), 1000);
}

// Ctrl+P: the printer is asked for on A4 with margins; what the window prints on it is the
// score's pages, here on a PDF printer on Letter paper the user chose. Cancelled, nothing is
// printed nor told.
TEST_F(ScoreWindowTest, ControlPPrintsTheScoresPagesOnThePrinterChosen) {
    ui::ScoreWindow &score = openScore();
    auto *print = score.findChild<QAction *>(QStringLiteral("PrintScore"));
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    QTemporaryDir dir;
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    QPageLayout asked;
    score.setPrintQuestion([&](QPrinter &printer) {
        asked = printer.pageLayout();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        return true;
    });
    print->trigger();
    EXPECT_EQ(asked.pageSize().id(), QPageSize::A4);
    EXPECT_GT(asked.margins(QPageLayout::Millimeter).left(), 10);
    const QString text = output(QStringLiteral("pdftotext"), {printed, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Как ныне сбирается вещий Олег")))
        << text.toStdString();
    EXPECT_TRUE(output(QStringLiteral("pdfinfo"), {printed}).contains(QStringLiteral("letter")));

    QFile::remove(printed);
    score.setPrintQuestion([](QPrinter &) { return false; });
    EXPECT_FALSE(score.print());
    EXPECT_FALSE(QFile::exists(printed));
    EXPECT_EQ(score.findChild<QMessageBox *>(QStringLiteral("ScoreFailureMessage")), nullptr);
}

TEST_F(ScoreWindowTest, SaveThatCannotBeMadeSaysWhyInRussian) {
    ui::ScoreWindow &score = openScore();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("нет такой папки/ноты.pdf"));
    EXPECT_FALSE(score.savePdf(path));
    auto *message = score.findChild<QMessageBox *>(QStringLiteral("ScoreFailureMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("Ноты не сохранены: ")))
        << message->text().toStdString();
    EXPECT_TRUE(message->text().contains(path)) << message->text().toStdString();
    EXPECT_FALSE(QFile::exists(path));
}
