// The main window's file dialogs open where a file of their kind was last opened or saved:
// poems, MIDI files, scores and sound files each in a folder of their own, kept across runs in
// dialogs.ini beside Zeda.ini; before that in the home folder, never in the working directory.

#include "export/music_export.h"
#include "platform/null/null_midi_output.h"
#include "platform/settings/ini_settings_store.h"
#include "support/fake_services.h"
#include "support/printers.h"
#include "ui/main_window.h"
#include "ui/vowel_table_source.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace ruvo;

namespace {

/// A file dialog of the window: the menu item that asks, and the folder and file it is
/// answered with.
struct Dialog {
    const char *item;
    bool poemMenu; ///< Text1's menu, else List1's
    const char *folder;
    const char *file;
};

/// Every dialog, and the kind of file it shares its folder with (its own folder name).
const Dialog kDialogs[] = {
    {"OpenPoem", true, "poems", "стихи.txt"},
    {"SavePoem", true, "poems", "стихи.txt"},
    {"SaveMelodyMidi", false, "midi", "мелодия.mid"},
    {"SaveAutoCompositionMidi", false, "midi", "автокомпозиция.mid"},
    {"SaveMelodyWav", false, "sound", "мелодия.wav"},
    {"SaveMelodyMusicXml", false, "scores", "мелодия.musicxml"},
};

class DialogFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_settings.isValid() && m_files.isValid() && m_work.isValid());
        for (const Dialog &dialog : kDialogs)
            QDir(m_files.path()).mkpath(QLatin1String(dialog.folder));
        // the poem the open dialog is answered with
        QFile poem(path(kDialogs[0]));
        ASSERT_TRUE(poem.open(QIODevice::WriteOnly));
        poem.write(ui::samplePoem().toUtf8());
        poem.close();
        m_oldWorkingFolder = QDir::currentPath();
        QDir::setCurrent(m_work.path());
        ASSERT_NE(QDir::homePath(), m_work.path());
    }
    void TearDown() override {
        m_window.reset();
        QDir::setCurrent(m_oldWorkingFolder);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// A new run of the window on the settings folder.
    void startWindow() {
        m_window.reset();
        m_store = std::make_unique<IniSettingsStore>(m_settings.path());
        m_tables = std::make_unique<ui::StoredVowelTableSource>(m_store.get(), [] {});
        m_window = std::make_unique<ui::Form1>(
            ui::Form1Context{m_services, *m_tables, m_device, m_store.get(), {}, &m_exports}, 96);
        m_window->show();
        m_window->setOpenPathQuestion(
            [this](const QString &, const QString &, const QString &folder) {
                m_asked = folder;
                return m_answer;
            });
        m_window->setSavePathQuestion(
            [this](const QString &, const QString &, const QString &, const QString &folder) {
                m_asked = folder;
                return m_answer;
            });
    }

    /// The poem converted and played in MIDI mode, which enables every item of List1's menu.
    void convertAndPlay() {
        m_window->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        m_window->findChild<QRadioButton *>(QStringLiteral("Option2"))->click();
        m_window->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
    }

    QString folder(const Dialog &dialog) const {
        return QDir(m_files.path()).filePath(QLatin1String(dialog.folder));
    }
    QString path(const Dialog &dialog) const {
        return QDir(folder(dialog)).filePath(QString::fromUtf8(dialog.file));
    }

    /// Runs `dialog`'s item as a click does, the dialog answered with `answer` (empty: the user
    /// cancels); the folder the dialog was to open in.
    QString ask(const Dialog &dialog, const QString &answer) {
        m_asked = QStringLiteral("(not asked)");
        m_answer = answer;
        if (!dialog.poemMenu)
            convertAndPlay();
        std::unique_ptr<QMenu> menu(dialog.poemMenu ? m_window->createText1ContextMenu()
                                                    : m_window->createList1ContextMenu());
        auto *action = menu->findChild<QAction *>(QLatin1String(dialog.item));
        EXPECT_TRUE(action && action->isEnabled()) << dialog.item;
        if (action)
            action->trigger();
        menu.reset();
        // the command runs from the event loop, after the menu's event
        QCoreApplication::sendPostedEvents(m_window.get(), QEvent::MetaCall);
        return m_asked;
    }

    /// Every dialog asked and cancelled: the folder each opens in.
    std::vector<QString> foldersAsked() {
        std::vector<QString> folders;
        for (const Dialog &dialog : kDialogs)
            folders.push_back(ask(dialog, {}));
        return folders;
    }

    QTemporaryDir m_settings;
    QTemporaryDir m_files;

private:
    QTemporaryDir m_work;
    QString m_oldWorkingFolder;
    ruvo::testing::FakeServices m_services;
    NullMidiOutput m_device;
    FileExport m_exports;
    std::unique_ptr<IniSettingsStore> m_store;
    std::unique_ptr<ui::StoredVowelTableSource> m_tables;
    std::unique_ptr<ui::Form1> m_window;
    QString m_answer;
    QString m_asked;
};

TEST_F(DialogFoldersTest, EachKindOfFileOpensWhereItsLastFileWasAlsoInTheNextRun) {
    startWindow();
    for (const QString &asked : foldersAsked())
        EXPECT_EQ(asked, QDir::homePath()) << "nothing used yet: the home folder";

    // one file of each kind, one after the other: only the dialogs of its kind follow it
    std::vector<QString> expected(std::size(kDialogs), QDir::homePath());
    for (std::size_t used = 0; used < std::size(kDialogs); ++used) {
        const Dialog &dialog = kDialogs[used];
        SCOPED_TRACE(dialog.item);
        EXPECT_EQ(ask(dialog, path(dialog)), expected[used]);
        ASSERT_TRUE(QFile::exists(path(dialog)));
        for (std::size_t i = 0; i < std::size(kDialogs); ++i)
            if (std::strcmp(kDialogs[i].folder, dialog.folder) == 0)
                expected[i] = folder(dialog);
        EXPECT_EQ(foldersAsked(), expected);
    }

    // the next run opens each dialog where the last one left it
    startWindow();
    EXPECT_EQ(foldersAsked(), expected);
    QSettings dialogs(QDir(m_settings.path()).filePath(QStringLiteral("dialogs.ini")),
                      QSettings::IniFormat);
    EXPECT_EQ(dialogs.value(QStringLiteral("Folders/Poems")).toString(), folder(kDialogs[0]));
    EXPECT_EQ(dialogs.value(QStringLiteral("Folders/Scores")).toString(), folder(kDialogs[5]));
    QFile zeda(QDir(m_settings.path()).filePath(QStringLiteral("Zeda.ini")));
    if (zeda.open(QIODevice::ReadOnly))
        EXPECT_FALSE(zeda.readAll().contains("Folders")) << "Zeda.ini holds the vowel table";

    // a folder that is gone: the home folder again, for its kind only
    ASSERT_TRUE(QDir(folder(kDialogs[4])).removeRecursively());
    expected[4] = QDir::homePath();
    startWindow();
    EXPECT_EQ(foldersAsked(), expected);
}

} // namespace
