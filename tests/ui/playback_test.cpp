// The main window's melody run, auto-composition, stop and unload, on the virtual clock with
// the tracer as the MIDI device.

#include "export/music_export.h"
#include "platform/settings/ini_settings_store.h"
#include "platform/trace/trace_midi_output.h"
#include "platform/trace/tracing_sound_services.h"
#include "sequencer/out.h"
#include "support/fake_services.h"
#include "ui/main_window.h"
#include "ui/picture_box.h"
#include "ui/vowel_table_source.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <memory>

using namespace ruvo;
using ruvo::testing::FakeServices;
using ruvo::testing::YieldPoint;

namespace {

// Runs the real main window against a virtual clock, with each sound, sleep and MIDI message
// written to `lines`. A run happens inside the click that starts it, so a test acts in the middle
// of one through clock.onYield, set before the click, and reads the trace once the click returns.
class PlaybackWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<IniSettingsStore>(settings.path());
        tables = std::make_unique<ui::StoredVowelTableSource>(store.get(), [] {});
        form = std::make_unique<ui::Form1>(
            ui::Form1Context{services, *tables, device, store.get(), {}, &exports}, 96);
        form->show();
        form->activateWindow();
        // Qt matches a window's shortcuts only while that window is active, and the tests below
        // press Esc during a run.
        QTest::qWaitForWindowActive(form.get());
        lines.clear();
    }

    template <typename W> W *child(const char *name) {
        return form->findChild<W *>(QLatin1String(name));
    }
    void click(const char *name) { child<QPushButton>(name)->click(); }
    // Returns when the run has ended. The trace and the yield count are reset after the conversion
    // and the mode change, so that yield 1 and the first trace line belong to the run itself.
    void convertAndPlay(bool midi) {
        click("Command1");
        if (midi)
            child<QRadioButton>("Option2")->click();
        lines.clear();
        clock.resetYields();
        click("Command2");
    }
    // A trace line is a number, a space and the event, as in "120 midi C0 00"; section(' ', 1)
    // drops the number, and the rest has to match in full.
    int count(const QString &what) const {
        int n = 0;
        for (const QString &line : lines)
            n += line.section(u' ', 1) == what ? 1 : 0;
        return n;
    }
    // For events whose tail varies: "midi 90" counts the note-ons of channel 0 whatever their note
    // and velocity.
    int countPrefix(const QString &prefix) const {
        int n = 0;
        for (const QString &line : lines)
            n += line.section(u' ', 1).startsWith(prefix) ? 1 : 0;
        return n;
    }

    // The order of declaration is also the order of construction, and destruction runs backwards.
    // `lines` stands before the log that appends to it, the clock before the tracers that wrap it,
    // and the form last, so that it goes first while what it was built on is still alive.
    QTemporaryDir settings;
    std::unique_ptr<IniSettingsStore> store;
    std::unique_ptr<ui::StoredVowelTableSource> tables;
    FakeServices clock;
    QStringList lines;
    TraceLog log{[this](const QString &line) { lines << line; }};
    TracingSoundServices services{clock, log};
    TraceMidiOutput device{clock, log};
    FileExport exports;
    std::unique_ptr<ui::Form1> form;
};

// Opened without QIODevice::Text, so the file's "\r\n" line ends reach the comparison unchanged.
QString sampleAccompaniment() {
    QFile file(QStringLiteral(RUVO_TEST_DATA_DIR "/sample_accompaniment.txt"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST_F(PlaybackWindowTest, MidiRunOfTheSamplePoemLeavesTheAccompaniment) {
    convertAndPlay(true);
    EXPECT_TRUE(child<QPushButton>("Command5")->isEnabled());
    EXPECT_EQ(form->text5(), sampleAccompaniment());
    // The text box gives its lines back separated by "\n" alone, while text5() keeps "\r\n"; hence
    // the replacement for this comparison.
    EXPECT_EQ(child<QPlainTextEdit>("Text5")->toPlainText(),
              QString(sampleAccompaniment()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(form->picture2()->backColour(), kButtonFaceColour);
    EXPECT_EQ(count(QStringLiteral("midi C0 00")), 40); // one program change per note
    // The poem has 44 entries, 40 notes and 4 line ends, and in MIDI mode each is waited out with
    // one sleep.
    EXPECT_EQ(countPrefix(QStringLiteral("sleep")), 44);
}

TEST_F(PlaybackWindowTest, SpeakerRunLeavesAutoCompositionDisabled) {
    convertAndPlay(false);
    EXPECT_FALSE(child<QPushButton>("Command5")->isEnabled());
    EXPECT_EQ(countPrefix(QStringLiteral("tone")), 40);
    // In speaker mode the tone lasts as long as its note, which leaves sleeps to the 4 line ends
    // alone.
    EXPECT_EQ(countPrefix(QStringLiteral("sleep")), 4);
    EXPECT_EQ(form->picture2()->backColour(), kButtonFaceColour);
}

TEST_F(PlaybackWindowTest, TwentyEighthEntryWipesTheGraph) {
    // Counts the pixels that differ from the bottom right corner, which stands for the background;
    // nothing may be drawn in that corner or the count turns over.
    auto marks = [this] {
        const QImage &image = form->picture1()->image();
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) != background ? 1 : 0;
        return n;
    };
    // Starting at -1 makes a yield that never came fail both checks below, since -1 is neither
    // above 0 nor equal to 0.
    int before28 = -1, after28 = -1;
    // yield k starts entry k: by yield 28 entries 1 to 27 are drawn, by 29 the 28th wiped all
    clock.onYield = [&](const YieldPoint &at) {
        if (at.number == 28)
            before28 = marks();
        if (at.number == 29)
            after28 = marks();
    };
    convertAndPlay(false);
    EXPECT_GT(before28, 0);
    EXPECT_EQ(after28, 0);
}

// The user's stop is heard at once: the step the sequencer waits for is not played, no other
// entry starts, and what sounded is silenced (All Notes Off and All Sound Off).
TEST_F(PlaybackWindowTest, EscapeEndsTheRunAtOnceAndSilencesIt) {
    clock.onYield = [&](const YieldPoint &at) {
        const long k = at.number;
        if (k == 3) // in the first note's sequencer wait
            QTest::keyClick(form.get(), Qt::Key_Escape);
    };
    convertAndPlay(true);
    // By yield 3 the program change is out, but the note-on that follows the wait is not, so the
    // stop leaves one C0 message and no 90.
    EXPECT_EQ(count(QStringLiteral("midi C0 00")), 1);
    EXPECT_EQ(countPrefix(QStringLiteral("midi 90")), 0) << "the pending step is not played";
    EXPECT_EQ(countPrefix(QStringLiteral("sleep")), 0) << "the note's length is not waited out";
    // The accompaniment text already holds the line of the note whose playing was cut off.
    EXPECT_TRUE(form->text5().startsWith(QStringLiteral("0030:40..\r\n")))
        << form->text5().toStdString();
}

TEST_F(PlaybackWindowTest, EscapeSilencesTheNoteThatSounds) {
    clock.onYield = [&](const YieldPoint &at) {
        const long k = at.number;
        if (k == 150) // inside the second note's sequencer wait: the first one rings
            QTest::keyClick(form.get(), Qt::Key_Escape);
    };
    convertAndPlay(true);
    EXPECT_EQ(countPrefix(QStringLiteral("midi 90")), 1);
    // indexOf wants the expression to match the whole line, hence the closing ".*"; the filter()
    // calls below are content with a part of it and anchor the end with "$" where it matters.
    const qsizetype noteOn = lines.indexOf(QRegularExpression(QStringLiteral("^\\d+ midi 90 .*")));
    ASSERT_GE(noteOn, 0);
    const QStringList after = lines.mid(noteOn + 1);
    // 7B is the controller for All Notes Off and 78 the one for All Sound Off. Each must follow
    // the note-on exactly once, and no note-on may come after it on any channel.
    EXPECT_EQ(after.filter(QRegularExpression(QStringLiteral(" midi B0 7B 00$"))).size(), 1)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(after.filter(QRegularExpression(QStringLiteral(" midi B0 78 00$"))).size(), 1);
    EXPECT_EQ(after.filter(QRegularExpression(QStringLiteral(" midi 9"))).size(), 0);
}

TEST_F(PlaybackWindowTest, IgnoredCommandsLookDisabledWhileARunPlays) {
    // One digit for each button, in the order Command1, Command2, Command5; "110" would mean that
    // only the auto-composition is disabled.
    auto enabled = [&] {
        QString states;
        for (const char *name : {"Command1", "Command2", "Command5"})
            states += child<QPushButton>(name)->isEnabled() ? u'1' : u'0';
        return states;
    };
    click("Command1");
    child<QRadioButton>("Option2")->click();
    QStringList duringMelody;
    clock.resetYields();
    clock.onYield = [&](const YieldPoint &at) {
        const long k = at.number;
        if (k == 5)
            duringMelody << enabled();
    };
    click("Command2");
    EXPECT_EQ(duringMelody, QStringList{QStringLiteral("000")});
    // Command5 is among the enabled ones because the melody was played in MIDI mode, which leaves
    // an accompaniment to compose from; after a speaker run it would stay disabled.
    EXPECT_EQ(enabled(), QStringLiteral("111")) << "the design's states after a MIDI run";

    QStringList titles;
    QString duringComposition;
    // Without this the count would go on from the melody run and yield 500 would not be the
    // composition's own.
    clock.resetYields();
    clock.onYield = [&](const YieldPoint &at) {
        const long k = at.number;
        if (k == 500) {
            // The run goes by on the virtual clock, so real time has to be spent here. The run
            // stands still meanwhile, since it is waiting inside this callback.
            QTest::qWait(150); // lets the progress show
            titles << form->windowTitle();
            duringComposition = enabled();
        }
    };
    click("Command5");
    EXPECT_EQ(duringComposition, QStringLiteral("000"));
    EXPECT_EQ(enabled(), QStringLiteral("111"));
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_TRUE(titles.last().startsWith(QStringLiteral("Ruvo 1.03 — автокомпозиция, шаг ")))
        << titles.last().toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Ruvo 1.03"));
}

TEST_F(PlaybackWindowTest, TheSoundingSyllableStaysInViewAndTheCaretStays) {
    auto *text1 = child<QPlainTextEdit>("Text1");
    const QString poem = text1->toPlainText();
    QString longPoem;
    // Ten copies make the text too long for the box, so that following the melody has to scroll
    // it.
    for (int i = 0; i < 10; ++i)
        longPoem += poem;
    text1->setPlainText(longPoem);
    QTextCursor caret(text1->document());
    caret.setPosition(5);
    text1->setTextCursor(caret);
    int checked = 0;
    clock.onYield = [&](const YieldPoint &at) {
        const long k = at.number;
        // A speaker run yields once per entry, and ten poems of 44 entries make about 440, so
        // yields 97, 194, 291 and 388 are looked at. One of them may fall where nothing is lit,
        // hence the bound of 3 below.
        if (k % 97 != 0)
            return;
        const auto selections = text1->extraSelections();
        if (selections.isEmpty())
            return;
        // cursorRect() is in the viewport's coordinates, which is why it is compared with the
        // viewport's rect and not the box's.
        const QRect syllable = text1->cursorRect(selections.first().cursor);
        EXPECT_TRUE(text1->viewport()->rect().contains(syllable)) << "yield " << k;
        // The syllable is lit by an extra selection, which has a cursor of its own; the user's
        // caret must neither move nor select anything.
        EXPECT_EQ(text1->textCursor().position(), 5);
        EXPECT_FALSE(text1->textCursor().hasSelection());
        ++checked;
    };
    convertAndPlay(false);
    EXPECT_GE(checked, 3);
    EXPECT_GT(text1->verticalScrollBar()->value(), 0) << "the view followed the melody down";
}

// The clicks arrive from inside the run. A second run would add to the 40 program changes, and a
// conversion or a nested run could disturb the accompaniment, so both are compared with those of
// an undisturbed run.
TEST_F(PlaybackWindowTest, ClicksThatWouldStartAnotherRunAreIgnored) {
    clock.onYield = [&](const YieldPoint &at) {
        if (at.number == 2) {
            click("Command2");
            click("Command1");
        }
    };
    convertAndPlay(true);
    EXPECT_EQ(count(QStringLiteral("midi C0 00")), 40);
    EXPECT_EQ(form->text5(), sampleAccompaniment());
}

TEST_F(PlaybackWindowTest, ClosingDuringARunClosesTheDeviceAndEndsTheRun) {
    clock.onYield = [&](const YieldPoint &at) {
        // The form is closed from inside its own run, which then has to unwind through a window
        // that is already unloaded.
        if (at.number == 150) // inside XO_Play's wait of the second note
            form->close();
    };
    convertAndPlay(true);
    EXPECT_FALSE(form->isVisible());
    const QStringList atClose = lines;
    // An unbroken run sends 40 program changes; at most 3 shows that it ended near the note in
    // which the window was closed.
    EXPECT_LE(count(QStringLiteral("midi C0 00")), 3);
    // nothing sounds after the unload, and a later click does nothing either
    click("Command2");
    EXPECT_EQ(lines, atClose);
}

TEST_F(PlaybackWindowTest, AutoCompositionPlaysTextFiveAtOneAndAHalfTimesTheStep) {
    // Command5 plays the text that a MIDI run leaves in Text5, so one has to come first.
    convertAndPlay(true);
    // The step is one and a half times the scroll value, with halves going to the even neighbour:
    // 51 gives 76.5 and so 76, 53 gives 79.5 and so 80, while 300 gives 450 exactly.
    for (auto [scroll, step] : {std::pair{51, 76}, {53, 80}, {300, 450}}) {
        child<QScrollBar>("HScroll1")->setValue(scroll);
        int stepDuringPlay = -1;
        // Overwritten at each yield, so the value checked is the one in force at the last yield of
        // the play; -1 would mean that there was none.
        clock.onYield = [&](const YieldPoint &) { stepDuringPlay = form->xo().XO_Temp(); };
        lines.clear();
        click("Command5");
        EXPECT_EQ(stepDuringPlay, step) << scroll;
        // The longer step is for the play alone; afterwards the scroll bar's value holds again.
        // Were it left in place, the next play would start from the wrong step.
        EXPECT_EQ(form->xo().XO_Temp(), scroll);
        // melody (channel 0, program 3), bass (1, 7) and drums (channel 9) all play
        EXPECT_EQ(count(QStringLiteral("midi C0 03")), 1);
        EXPECT_EQ(count(QStringLiteral("midi C1 07")), 1);
        EXPECT_EQ(count(QStringLiteral("midi C9 00")), 3);
        EXPECT_GT(countPrefix(QStringLiteral("midi 99 24")), 0);
    }
}

TEST_F(PlaybackWindowTest, EscapeStopsTheAutoCompositionAndSilencesIt) {
    convertAndPlay(true);
    clock.onYield = [&](const YieldPoint &at) {
        if (at.number == 400)
            QTest::keyClick(form.get(), Qt::Key_Escape);
    };
    clock.resetYields();
    lines.clear();
    click("Command5");
    EXPECT_LT(countPrefix(QStringLiteral("midi 90")), 5);
    // A stopped play must put the step back just as a finished one does, to 100 here and not the
    // 150 it plays at.
    EXPECT_EQ(form->xo().XO_Temp(), 100);
    // the last lines silence every channel the accompaniment played on
    const QStringList tail = lines.mid(lines.size() - 6);
    for (const char *channel : {"B0", "B1", "B9"})
        for (const char *controller : {"7B", "78"})
            EXPECT_EQ(tail.filter(QStringLiteral(" midi %1 %2 00").arg(channel, controller)).size(),
                      1)
                << channel << " " << controller << "\n"
                << lines.join(u'\n').toStdString();
}

TEST_F(PlaybackWindowTest, TheSoundingSyllableIsHighlightedWithoutTouchingTheText) {
    auto *text1 = child<QPlainTextEdit>("Text1");
    const QString before = text1->toPlainText();
    QStringList highlighted;
    QStringList current;
    // Notes the lit syllable and List1's current row at each yield; an empty string stands for a
    // moment when nothing is lit.
    std::function<void(const YieldPoint &)> record = [&](const YieldPoint &) {
        const auto selections = text1->extraSelections();
        highlighted << (selections.isEmpty() ? QString()
                                             : selections.first().cursor.selectedText());
        current << form->findChild<QListView *>(QStringLiteral("List1"))
                       ->currentIndex()
                       .data()
                       .toString();
    };
    click("Command1");
    int changes = 0;
    QObject::connect(text1, &QPlainTextEdit::textChanged, [&] { ++changes; });
    // The recorder is put in place after the conversion, so that index 0 of both lists is the
    // run's first yield.
    std::swap(record, clock.onYield);
    click("Command2");
    // yield k comes before entry k - 1 is shown: the highlight of the entry before it
    ASSERT_GE(highlighted.size(), 13);
    // Nothing has been shown yet at index 0, so index i holds entry i counted from 1: eleven
    // syllables of the first line, then its line end, which lights nothing.
    EXPECT_EQ(highlighted.mid(1, 12), QStringList({"Как", "ны'", "не", "сби", "ра'", "е", "тся",
                                                   "ве'", "щий", "О", "ле'г", QString()}))
        << highlighted.join(u'|').toStdString();
    EXPECT_EQ(current.mid(1, 3), QStringList({"2E3", "1A3", "2G4"}));
    EXPECT_EQ(text1->toPlainText(), before);
    // Extra selections lie outside the document; lighting a syllable by changing its format or
    // text would have raised this count.
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(child<QPushButton>("Command2")->isEnabled());
    EXPECT_TRUE(text1->extraSelections().isEmpty()); // gone with the run
}

TEST_F(PlaybackWindowTest, List1MenuSavesTheMelodyTheScoreAndTheAutoComposition) {
    QTemporaryDir out;
    // Builds a new menu on each call, so that the enabled states are those of the moment. The
    // action belongs to the menu and is gone once the caller deletes it.
    auto menuAction = [&](const char *name) {
        QMenu *menu = form->createList1ContextMenu();
        QAction *action = menu->findChild<QAction *>(QLatin1String(name));
        EXPECT_NE(action, nullptr) << name;
        return std::pair{menu, action};
    };
    auto [emptyMenu, emptyAction] = menuAction("SaveMelodyMidi");
    EXPECT_FALSE(emptyAction->isEnabled()); // nothing converted yet
    delete emptyMenu;

    convertAndPlay(false);
    auto [menu, saveMidi] = menuAction("SaveMelodyMidi");
    EXPECT_TRUE(saveMidi->isEnabled());
    EXPECT_TRUE(menu->findChild<QAction *>(QStringLiteral("SaveMelodyWav"))->isEnabled());
    EXPECT_FALSE(
        menu->findChild<QAction *>(QStringLiteral("SaveAutoCompositionMidi"))->isEnabled());
    const QString melodyPath = out.filePath(QStringLiteral("melody.mid"));
    // Answers in place of the file dialog, which would otherwise wait for a user.
    form->setSavePathQuestion([&](const QString &, const QString &, const QString &,
                                  const QString &) { return melodyPath; });
    saveMidi->trigger();
    delete menu;
    // the command runs from the event loop, after the menu's event
    EXPECT_FALSE(QFile::exists(melodyPath));
    // Delivers the queued call to the form. The menu is already deleted by now, so the command
    // must not depend on it.
    QCoreApplication::sendPostedEvents(form.get(), QEvent::MetaCall);
    QFile melody(melodyPath);
    ASSERT_TRUE(melody.open(QIODevice::ReadOnly));
    const QByteArray bytes = melody.readAll();
    EXPECT_TRUE(bytes.startsWith("MThd"));
    // the lyrics, as the syllables are written
    EXPECT_TRUE(bytes.contains(QStringLiteral("ны").toUtf8()));
    // The stress mark steers the conversion but is not part of the word, so it has to be missing
    // from the lyrics.
    EXPECT_FALSE(bytes.contains(QStringLiteral("ны'").toUtf8()));
    // FF 2F 00 is the MIDI end-of-track event. The length is given because the last byte is zero
    // and would otherwise be taken for the end of the string.
    EXPECT_EQ(bytes.right(3), QByteArray("\xFF\x2F\x00", 3)); // the last track is complete

    // the score, through the same question of where to save it
    auto [scoreMenu, saveScore] = menuAction("SaveMelodyMusicXml");
    EXPECT_TRUE(saveScore->isEnabled());
    EXPECT_EQ(saveScore->text(), QStringLiteral("Сохранить мелодию как MusicXML…"));
    QStringList asked;
    const QString scorePath = out.filePath(QStringLiteral("melody.musicxml"));
    form->setSavePathQuestion([&](const QString &caption, const QString &filter,
                                  const QString &suggested, const QString &) {
        asked << caption << filter << suggested;
        return scorePath;
    });
    saveScore->trigger();
    delete scoreMenu;
    QCoreApplication::sendPostedEvents(form.get(), QEvent::MetaCall);
    EXPECT_EQ(asked, QStringList({"Сохранить мелодию как MusicXML…", "MusicXML (*.musicxml *.mxl)",
                                  "мелодия.musicxml"}));
    QFile score(scorePath);
    ASSERT_TRUE(score.open(QIODevice::ReadOnly));
    const QByteArray xml = score.readAll();
    EXPECT_TRUE(xml.contains("<score-partwise"));
    // The title is the poem's first line with the stress marks taken out.
    EXPECT_TRUE(xml.contains(
        QStringLiteral("<work-title>Как ныне сбирается вещий Олег</work-title>").toUtf8()));
    EXPECT_EQ(xml.count("<note>"), 44) << "40 notes and a rest at every line's end";
    EXPECT_TRUE(xml.contains("<midi-program>81</midi-program>")) << "speaker mode: square lead";
    const QString zipped = out.filePath(QStringLiteral("melody.mxl"));
    // The file name's extension chooses the format: .mxl is the zipped form of MusicXML, so the
    // file starts with a zip signature instead of XML.
    EXPECT_TRUE(form->saveMelody(zipped));
    QFile mxl(zipped);
    ASSERT_TRUE(mxl.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mxl.readAll().startsWith("PK\x03\x04"));

    // The earlier run was on the speaker and left nothing to compose from; this one in MIDI mode
    // is what enables the command.
    child<QRadioButton>("Option2")->click();
    click("Command2");
    auto [midiMenu, saveAuto] = menuAction("SaveAutoCompositionMidi");
    EXPECT_TRUE(saveAuto->isEnabled());
    const QString autoPath = out.filePath(QStringLiteral("auto.mid"));
    EXPECT_TRUE(form->saveAutoComposition(autoPath));
    delete midiMenu;
    EXPECT_GT(QFileInfo(autoPath).size(), 200);
}

TEST_F(PlaybackWindowTest, AnEditDuringTheRunEndsTheHighlight) {
    auto *text1 = child<QPlainTextEdit>("Text1");
    click("Command1");
    int highlightedAfterEdit = 0;
    // The syllables' places belong to the poem that was converted. After the edit the text is one
    // letter long, so a highlight at the old places would point past its end.
    clock.onYield = [&](const YieldPoint &at) {
        if (at.number == 3)
            text1->setPlainText(QStringLiteral("а"));
        if (at.number > 3 && !text1->extraSelections().isEmpty())
            ++highlightedAfterEdit;
    };
    clock.resetYields(); // count the run's yields only
    click("Command2");
    EXPECT_EQ(highlightedAfterEdit, 0);
}
