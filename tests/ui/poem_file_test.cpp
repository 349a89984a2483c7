// The poem as a file in the main window: "Открыть…" and "Сохранить как…" in Text1's context
// menu and on Ctrl+O and Ctrl+S, files dropped onto the window, and old Windows-1251 files.

#include "ui/ui_fixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QUrl>

using namespace ruvo;

namespace {

const QString kPoem = QStringLiteral("Вот ны'не\r\nсбира'ется");
/// kPoem in Windows-1251.
const QByteArray
    kPoem1251("\xC2\xEE\xF2 \xED\xFB'\xED\xE5\r\n\xF1\xE1\xE8\xF0\xE0'\xE5\xF2\xF1\xFF");

class PoemFileTest : public ruvo::testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(m_files.isValid());
        window().setOpenPathQuestion(
            [this](const QString &caption, const QString &filter, const QString &) {
                askedOpen << caption + u'|' + filter;
                return openAnswer;
            });
        window().setSavePathQuestion([this](const QString &caption, const QString &filter,
                                            const QString &name, const QString &) {
            askedSave << caption + u'|' + filter + u'|' + name;
            return saveAnswer;
        });
    }
    void TearDown() override {
        destroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString file(const char *name, const QByteArray &bytes) {
        const QString path = m_files.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QByteArray bytesOf(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString path(const char *name) const { return m_files.filePath(QLatin1String(name)); }
    /// What Text1 holds (no-break spaces as they are), its line breaks CR LF.
    QString text1() {
        return withCrLfBreaks(child<QPlainTextEdit>("Text1")->document()->toRawText());
    }

    /// Runs the item `name` of Text1's menu as a click does.
    void runMenuItem(const char *name) {
        std::unique_ptr<QMenu> menu(window().createText1ContextMenu());
        auto *action = menu->findChild<QAction *>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
        menu.reset();
        // the command runs from the event loop, after the menu's event
        QCoreApplication::sendPostedEvents(&window(), QEvent::MetaCall);
    }
    void pressKeys(const QKeySequence &keys) {
        QTest::keySequence(child<QPlainTextEdit>("Text1"), keys);
    }

    /// The messages of that name over the window; each is closed after reading.
    QStringList takeMessages(const char *name) {
        QStringList texts;
        for (QMessageBox *box : window().findChildren<QMessageBox *>(QLatin1String(name))) {
            texts << box->text();
            box->setObjectName({});
            box->accept();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return texts;
    }

    /// A drag of the local file `path` dropped onto `target`; whether the drop was taken.
    bool dropFile(QWidget *target, const QString &path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        data.setText(path); // what a file manager gives beside the address
        const QPointF at(5, 5);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    QString openAnswer;
    QString saveAnswer;
    QStringList askedOpen;
    QStringList askedSave;

private:
    QTemporaryDir m_files;
};

} // namespace

TEST_F(PoemFileTest, Text1MenuOpensAFileAsOneChangeOfText1) {
    std::unique_ptr<QMenu> menu(window().createText1ContextMenu());
    auto *open = menu->findChild<QAction *>(QStringLiteral("OpenPoem"));
    auto *save = menu->findChild<QAction *>(QStringLiteral("SavePoem"));
    ASSERT_TRUE(open && save);
    EXPECT_EQ(open->text(), QStringLiteral("Открыть…"));
    EXPECT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(save->text(), QStringLiteral("Сохранить как…"));
    EXPECT_EQ(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_NE(menu->findChild<QAction *>(QStringLiteral("MarkStress")), nullptr);
    menu.reset();

    // a melody converted and set to MIDI mode, which a change of Text1 takes back
    child<QPushButton>("Command1")->click();
    child<QRadioButton>("Option2")->click();
    ASSERT_TRUE(child<QPushButton>("Command2")->isEnabled());
    const QString title = window().windowTitle();
    const QString sample = text1();

    openAnswer = file("poem.txt", QStringLiteral("Вот ны'не\nсбира'ется").toUtf8());
    runMenuItem("OpenPoem");
    ASSERT_EQ(askedOpen.size(), 1);
    EXPECT_TRUE(askedOpen[0].startsWith(QStringLiteral("Открыть…|"))) << askedOpen[0].toStdString();
    EXPECT_TRUE(askedOpen[0].contains(u"*.txt"));
    EXPECT_EQ(text1(), kPoem);
    EXPECT_FALSE(child<QPushButton>("Command2")->isEnabled()) << "the melody waits for a new "
                                                                 "conversion, as after typing";
    EXPECT_TRUE(child<QRadioButton>("Option1")->isChecked());
    EXPECT_EQ(window().windowTitle(), title) << "the caption stays";
    EXPECT_TRUE(takeMessages("Windows1251Message").isEmpty());

    child<QPushButton>("Command1")->click();
    EXPECT_EQ(window().noteList().size(),
              8); // "Вот ны'не" / "сбира'ется": 2 + 5 syllables, 1 pause

    child<QPlainTextEdit>("Text1")->undo();
    EXPECT_EQ(text1(), sample) << "one undo takes the whole file back";

    openAnswer.clear(); // the user cancelled
    runMenuItem("OpenPoem");
    EXPECT_EQ(text1(), sample);
}

TEST_F(PoemFileTest, SaveAsWritesText1AsUtf8ThroughTheSafeSave) {
    child<QPlainTextEdit>("Text1")->setPlainText(QStringLiteral("Вот ны'не\nсбира'ется"));
    saveAnswer = path("saved.txt");
    runMenuItem("SavePoem");
    ASSERT_EQ(askedSave.size(), 1);
    EXPECT_EQ(askedSave[0], QStringLiteral("Сохранить как…|Текст (*.txt);;Все файлы (*)|"
                                           "стихотворение.txt"));
    EXPECT_EQ(bytesOf(saveAnswer), kPoem.toUtf8());

    // through a symlink: the file it leads to is replaced, the link stays
    const QString target = file("target.txt", "old");
    ASSERT_TRUE(QFile::link(target, path("link.txt")));
    saveAnswer = path("link.txt");
    pressKeys(QKeySequence::Save);
    ASSERT_EQ(askedSave.size(), 2);
    EXPECT_TRUE(askedSave[1].endsWith(u'|' + path("saved.txt"))) << "the last file is suggested";
    EXPECT_EQ(bytesOf(target), kPoem.toUtf8());
    EXPECT_FALSE(QFileInfo(path("link.txt")).symLinkTarget().isEmpty());

    // a folder that is not there: told, with the file and the reason, and nothing written
    saveAnswer = path("missing/poem.txt");
    runMenuItem("SavePoem");
    const QStringList failed = takeMessages("PoemNotSavedMessage");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(saveAnswer) && failed[0].contains(u"No such file or directory"))
        << failed[0].toStdString();
    EXPECT_EQ(QDir(path("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"link.txt", "saved.txt", "target.txt"}));
}

TEST_F(PoemFileTest, CtrlOOpensAndCtrlSSavesTheFileAsItWas) {
    // no-break and thin spaces, a tab, a combining accent: saved back as they came
    const QByteArray poem = QStringLiteral("Вот\u00A0ны'не\u2009—\tсбира\u0301ется\r\n").toUtf8();
    openAnswer = file("round.txt", poem);
    pressKeys(QKeySequence::Open);
    EXPECT_EQ(askedOpen.size(), 1);
    EXPECT_EQ(text1(), QString::fromUtf8(poem));
    saveAnswer = path("saved.txt");
    pressKeys(QKeySequence::Save);
    EXPECT_EQ(askedSave.size(), 1);
    EXPECT_TRUE(askedSave[0].endsWith(u'|' + openAnswer)) << "the opened file is suggested";
    EXPECT_EQ(bytesOf(saveAnswer), poem);
}

TEST_F(PoemFileTest, AFileDroppedOntoTheWindowOrText1Opens) {
    const QString poem = file("dropped.txt", kPoem.toUtf8());
    // onto a frame of the window: the window takes it, and the focus is parked
    child<QPlainTextEdit>("Text1")->setFocus();
    EXPECT_TRUE(dropFile(window().findChild<QWidget *>(QStringLiteral("Frame5")), poem));
    EXPECT_EQ(text1(), kPoem);
    EXPECT_TRUE(focusIsParked());

    // onto Text1: the file opens, its name is not typed in
    child<QPlainTextEdit>("Text1")->setPlainText(QStringLiteral("другое"));
    EXPECT_TRUE(dropFile(child<QPlainTextEdit>("Text1")->viewport(), poem));
    EXPECT_EQ(text1(), kPoem);
    EXPECT_TRUE(askedOpen.isEmpty()) << "a drop asks nothing";
}

TEST_F(PoemFileTest, AWindows1251FileOpensAndIsToldOnceAnythingElseIsRefused) {
    openAnswer = file("old.txt", kPoem1251);
    runMenuItem("OpenPoem");
    EXPECT_EQ(text1(), kPoem);
    const QStringList told = takeMessages("Windows1251Message");
    ASSERT_EQ(told.size(), 1) << "said once";
    EXPECT_TRUE(told[0].contains(openAnswer) && told[0].contains(u"Windows-1251"))
        << told[0].toStdString();
    // saved again, it is UTF-8
    saveAnswer = path("new.txt");
    runMenuItem("SavePoem");
    EXPECT_EQ(bytesOf(saveAnswer), kPoem.toUtf8());

    // neither UTF-8 nor Windows-1251 text: refused with the offset, Text1 as it was
    openAnswer = file("binary.bin", QByteArray("ab\xC3\x28\x00\x01", 6));
    runMenuItem("OpenPoem");
    EXPECT_EQ(text1(), kPoem);
    const QStringList refused = takeMessages("PoemNotOpenedMessage");
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].contains(openAnswer + QStringLiteral(" записан не в UTF-8 (первый "
                                                                "неверный байт — по смещению 2)")))
        << refused[0].toStdString();
    EXPECT_TRUE(takeMessages("Windows1251Message").isEmpty());

    // larger than the window's limit of a text input
    window().setTextInputLimit(4);
    openAnswer = file("long.txt", "abcdef");
    runMenuItem("OpenPoem");
    const QStringList tooLarge = takeMessages("PoemNotOpenedMessage");
    ASSERT_EQ(tooLarge.size(), 1);
    EXPECT_TRUE(tooLarge[0].contains(u"больше 4 байт,")) << tooLarge[0].toStdString();
    EXPECT_EQ(text1(), kPoem);
}
