// The main window's melody run, auto-composition, stop and unload, on the virtual clock with
// the tracer as the MIDI device.

#include "platform/settings/ini_settings_store.h"
#include "platform/trace/trace_midi_output.h"
#include "platform/trace/tracing_sound_services.h"
#include "platform/virtual/virtual_sound_services.h"
#include "sequencer/out.h"
#include "ui/main_window.h"
#include "ui/picture_box.h"
#include "ui/vowel_table_source.h"

#include <QComboBox>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace ruvo;

namespace {

class PlaybackWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<IniSettingsStore>(settings.path());
        tables = std::make_unique<ui::StoredVowelTableSource>(store.get(), [] {});
        clock.setYieldHook([this](std::uint32_t) {
            ++yields;
            if (onYield)
                onYield(yields);
        });
        form = std::make_unique<ui::Form1>(
            ui::Form1Context{services, *tables, device, store.get()}, 96);
        form->show();
        form->activateWindow();
        QTest::qWaitForWindowActive(form.get());
        lines.clear();
    }

    template <typename W> W *child(const char *name) {
        return form->findChild<W *>(QLatin1String(name));
    }
    void click(const char *name) { child<QPushButton>(name)->click(); }
    void convertAndPlay(bool midi) {
        click("Command1");
        if (midi)
            child<QRadioButton>("Option2")->click();
        lines.clear();
        yields = 0;
        click("Command2");
    }
    int count(const QString &what) const {
        int n = 0;
        for (const QString &line : lines)
            n += line.section(u' ', 1) == what ? 1 : 0;
        return n;
    }
    int countPrefix(const QString &prefix) const {
        int n = 0;
        for (const QString &line : lines)
            n += line.section(u' ', 1).startsWith(prefix) ? 1 : 0;
        return n;
    }

    QTemporaryDir settings;
    std::unique_ptr<IniSettingsStore> store;
    std::unique_ptr<ui::StoredVowelTableSource> tables;
    VirtualSoundServices clock;
    QStringList lines;
    TraceLog log{[this](const QString &line) { lines << line; }};
    TracingSoundServices services{clock, log};
    TraceMidiOutput device{clock, log};
    std::unique_ptr<ui::Form1> form;
    int yields = 0;
    std::function<void(int)> onYield;
};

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
    EXPECT_EQ(child<QPlainTextEdit>("Text5")->toPlainText(),
              QString(sampleAccompaniment()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(form->picture2()->backColour(), kButtonFaceColour);
    EXPECT_EQ(count(QStringLiteral("midi C0 00")), 40); // one program change per note
    EXPECT_EQ(countPrefix(QStringLiteral("sleep")), 44);
}

TEST_F(PlaybackWindowTest, SpeakerRunLeavesAutoCompositionDisabled) {
    convertAndPlay(false);
    EXPECT_FALSE(child<QPushButton>("Command5")->isEnabled());
    EXPECT_EQ(countPrefix(QStringLiteral("tone")), 40);
    EXPECT_EQ(countPrefix(QStringLiteral("sleep")), 4);
    EXPECT_EQ(form->picture2()->backColour(), kButtonFaceColour);
}

TEST_F(PlaybackWindowTest, TwentyEighthEntryWipesTheGraph) {
    auto marks = [this] {
        const QImage &image = form->picture1()->image();
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) != background ? 1 : 0;
        return n;
    };
    int before28 = -1, after28 = -1;
    // yield k starts entry k: by yield 28 entries 1 to 27 are drawn, by 29 the 28th wiped all
    onYield = [&](int k) {
        if (k == 28)
            before28 = marks();
        if (k == 29)
            after28 = marks();
    };
    convertAndPlay(false);
    EXPECT_GT(before28, 0);
    EXPECT_EQ(after28, 0);
}

TEST_F(PlaybackWindowTest, EscapeStopsTheRunAfterTheSoundingEntry) {
    onYield = [&](int k) {
        if (k == 3) // in the first note's sequencer wait
            QTest::keyClick(form.get(), Qt::Key_Escape);
    };
    convertAndPlay(true);
    EXPECT_EQ(count(QStringLiteral("midi C0 00")), 1);
    EXPECT_EQ(countPrefix(QStringLiteral("midi 90")), 1); // the pending step still plays
    EXPECT_TRUE(form->text5().startsWith(QStringLiteral("0030:40..\r\n"))) << form->text5().toStdString();
}

TEST_F(PlaybackWindowTest, ClicksThatWouldStartAnotherRunAreIgnored) {
    onYield = [&](int k) {
        if (k == 2) {
            click("Command2");
            click("Command1");
        }
    };
    convertAndPlay(true);
    EXPECT_EQ(count(QStringLiteral("midi C0 00")), 40);
    EXPECT_EQ(form->text5(), sampleAccompaniment());
}

TEST_F(PlaybackWindowTest, ClosingDuringARunClosesTheDeviceAndEndsTheRun) {
    onYield = [&](int k) {
        if (k == 150) // inside XO_Play's wait of the second note
            form->close();
    };
    convertAndPlay(true);
    EXPECT_FALSE(form->isVisible());
    const QStringList atClose = lines;
    EXPECT_LE(count(QStringLiteral("midi C0 00")), 3);
    // nothing sounds after the unload, and a later click does nothing either
    click("Command2");
    EXPECT_EQ(lines, atClose);
}

TEST_F(PlaybackWindowTest, AutoCompositionPlaysTextFiveAtOneAndAHalfTimesTheStep) {
    convertAndPlay(true);
    for (auto [scroll, step] : {std::pair{51, 76}, {53, 80}, {300, 450}}) {
        child<QScrollBar>("HScroll1")->setValue(scroll);
        int stepDuringPlay = -1;
        onYield = [&](int) { stepDuringPlay = form->xo().XO_Temp(); };
        lines.clear();
        click("Command5");
        EXPECT_EQ(stepDuringPlay, step) << scroll;
        EXPECT_EQ(form->xo().XO_Temp(), scroll);
        // melody (channel 0, program 3), bass (1, 7) and drums (channel 9) all play
        EXPECT_EQ(count(QStringLiteral("midi C0 03")), 1);
        EXPECT_EQ(count(QStringLiteral("midi C1 07")), 1);
        EXPECT_EQ(count(QStringLiteral("midi C9 00")), 3);
        EXPECT_GT(countPrefix(QStringLiteral("midi 99 24")), 0);
    }
}

TEST_F(PlaybackWindowTest, EscapeStopsTheAutoCompositionAfterThePendingStep) {
    convertAndPlay(true);
    onYield = [&](int k) {
        if (k == 400)
            QTest::keyClick(form.get(), Qt::Key_Escape);
    };
    yields = 0;
    lines.clear();
    click("Command5");
    EXPECT_LT(countPrefix(QStringLiteral("midi 90")), 5);
    EXPECT_EQ(form->xo().XO_Temp(), 100);
}

TEST_F(PlaybackWindowTest, TheSoundingSyllableIsHighlightedWithoutTouchingTheText) {
    auto *text1 = child<QPlainTextEdit>("Text1");
    const QString before = text1->toPlainText();
    QStringList highlighted;
    QStringList current;
    std::function<void(int)> record = [&](int) {
        const auto selections = text1->extraSelections();
        highlighted << (selections.isEmpty() ? QString() : selections.first().cursor.selectedText());
        current << form->findChild<QListView *>(QStringLiteral("List1"))->currentIndex().data().toString();
    };
    click("Command1");
    int changes = 0;
    QObject::connect(text1, &QPlainTextEdit::textChanged, [&] { ++changes; });
    std::swap(record, onYield);
    click("Command2");
    // yield k comes before entry k - 1 is shown: the highlight of the entry before it
    ASSERT_GE(highlighted.size(), 13);
    EXPECT_EQ(highlighted.mid(1, 12),
              QStringList({"Как", "ны'", "не", "сби", "ра'", "е", "тся", "ве'", "щий", "О",
                           "ле'г", QString()}))
        << highlighted.join(u'|').toStdString();
    EXPECT_EQ(current.mid(1, 3), QStringList({"2E3", "1A3", "2G4"}));
    EXPECT_EQ(text1->toPlainText(), before);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(child<QPushButton>("Command2")->isEnabled());
    EXPECT_TRUE(text1->extraSelections().isEmpty()); // gone with the run
}

TEST_F(PlaybackWindowTest, List1MenuSavesTheMelodyAndTheAutoComposition) {
    QTemporaryDir out;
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
    form->setSavePathQuestion([&](const QString &, const QString &, const QString &) {
        return melodyPath;
    });
    saveMidi->trigger();
    delete menu;
    // the command runs from the event loop, after the menu's event
    EXPECT_FALSE(QFile::exists(melodyPath));
    QCoreApplication::sendPostedEvents(form.get(), QEvent::MetaCall);
    QFile melody(melodyPath);
    ASSERT_TRUE(melody.open(QIODevice::ReadOnly));
    const QByteArray bytes = melody.readAll();
    EXPECT_TRUE(bytes.startsWith("MThd"));
    EXPECT_TRUE(bytes.contains(QStringLiteral("ны'").toUtf8())); // the lyrics
    EXPECT_EQ(bytes.right(3), QByteArray("\xFF\x2F\x00", 3));   // the last track is complete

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
    onYield = [&](int k) {
        if (k == 3)
            text1->setPlainText(QStringLiteral("а"));
        if (k > 3 && !text1->extraSelections().isEmpty())
            ++highlightedAfterEdit;
    };
    yields = 0; // count the run's yields only
    click("Command2");
    EXPECT_EQ(highlightedAfterEdit, 0);
}
