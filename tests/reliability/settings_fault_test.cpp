// The settings window's save when the disk refuses it after the table was loaded: the folder
// replaced by a plain file, a full file system. The user is told, the edits stay in the window,
// the file on disk keeps what was saved before, and a later save goes through.

#include "reliability_util.h"

#include "interfaces/midi_output.h"
#include "platform/settings/ini_settings_store.h"
#include "platform/virtual/virtual_sound_services.h"
#include "ui/settings_window.h"
#include "ui/settings_window_instance.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>

namespace ruvo::testing {
namespace {

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A settings window on the store folder `folder`, loaded, with the means to edit and save.
class SettingsWindowOnFolder {
public:
    explicit SettingsWindowOnFolder(const QString &folder)
        : m_store(folder),
          m_instance(ui::Form2Context{
              m_store, [] { return std::unique_ptr<MidiOutput>(); }, m_clock, {}, 96}) {
        m_instance.showWindow();
    }
    ~SettingsWindowOnFolder() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ui::Form2 &form() { return *m_instance.form(); }
    QLineEdit *stressedCode(int row) {
        return form().findChild<QLineEdit *>(QStringLiteral("Text2_%1").arg(row));
    }
    void setStressedCode(int row, const QString &code) {
        QLineEdit *edit = stressedCode(row);
        edit->selectAll();
        edit->insert(code);
    }
    /// Clicks "Сохранить изм."; true when no failure message came.
    bool save() {
        form().findChild<QPushButton *>(QStringLiteral("Command4"))->click();
        auto *message = form().findChild<QMessageBox *>(QStringLiteral("SaveFailedMessage"));
        if (!message)
            return true;
        EXPECT_TRUE(message->text().contains(QStringLiteral("Не удалось сохранить")));
        message->accept();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return false;
    }

private:
    VirtualSoundServices m_clock;
    IniSettingsStore m_store;
    ui::SettingsWindowInstance m_instance;
};

/// What a fresh store on `folder` reads for the stressed code of `row`.
QString storedCode(const QString &folder, int row) {
    IniSettingsStore fresh(folder);
    return fresh.read(QStringLiteral("Zeda"), QStringLiteral("ZedaUd"),
                      QStringLiteral("Text2_%1").arg(row));
}

TEST(SettingsFaults, FolderReplacedByAFileBetweenLoadAndSave) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("store"));
    const QString moved = dir.filePath(QStringLiteral("moved"));
    {
        SettingsWindowOnFolder first(folder);
        first.setStressedCode(0, QStringLiteral("4B2"));
        ASSERT_TRUE(first.save());
    }
    const QByteArray saved = fileBytes(folder + QStringLiteral("/Zeda.ini"));
    ASSERT_FALSE(saved.isEmpty());

    SettingsWindowOnFolder window(folder);
    ASSERT_EQ(window.stressedCode(0)->text(), QStringLiteral("4B2"));
    // after the load the folder goes away and a plain file takes its path
    ASSERT_TRUE(QDir().rename(folder, moved));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    window.setStressedCode(0, QStringLiteral("2C1"));
    EXPECT_FALSE(window.save()) << "a save that reached no disk passed for one";
    EXPECT_EQ(window.stressedCode(0)->text(), QStringLiteral("2C1"));
    EXPECT_EQ(fileBytes(folder), QByteArray()); // the file in the way is left alone

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(moved, folder));
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/Zeda.ini")), saved);
    EXPECT_TRUE(window.save());
    EXPECT_EQ(storedCode(folder, 0), QStringLiteral("2C1"));
}

/// A tmpfs of 64 KiB mounted over a folder for the life of the scope; needs root.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString &folder) : m_folder(QFile::encodeName(folder)) {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, "size=64k") == 0;
        m_error = errno;
    }
    ~SmallFileSystem() {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;
    bool mounted() const { return m_mounted; }
    int error() const { return m_error; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    int m_error = 0;
};

/// Fills the file system of `path` (a new file) until no byte more fits.
void fillUp(const QString &path) {
    QFile filler(path);
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // the last partial block
    while (filler.write("x", 1) == 1 && filler.flush()) {
    }
    filler.close();
}

TEST(SettingsFaults, FullDiskDuringSave) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("store"));
    SmallFileSystem disk(folder);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(disk.error());

    SettingsWindowOnFolder window(folder);
    window.setStressedCode(0, QStringLiteral("4B2"));
    ASSERT_TRUE(window.save());
    const QByteArray saved = fileBytes(folder + QStringLiteral("/Zeda.ini"));
    ASSERT_FALSE(saved.isEmpty());

    const QString fillerPath = folder + QStringLiteral("/filler");
    fillUp(fillerPath);
    window.setStressedCode(0, QStringLiteral("2C1"));
    window.setStressedCode(5, QStringLiteral("1D2"));
    EXPECT_FALSE(window.save()) << "a save onto a full disk passed for one";
    EXPECT_EQ(window.stressedCode(0)->text(), QStringLiteral("2C1"));
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/Zeda.ini")), saved) << "what was saved is lost";
    EXPECT_EQ(storedCode(folder, 0), QStringLiteral("4B2"));
    // no half-written file left behind
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    files.sort();
    EXPECT_EQ(files.join(u' ').toStdString(), "Zeda.ini filler");

    ASSERT_TRUE(QFile::remove(fillerPath));
    EXPECT_TRUE(window.save());
    EXPECT_EQ(storedCode(folder, 0), QStringLiteral("2C1"));
    EXPECT_EQ(storedCode(folder, 5), QStringLiteral("1D2"));
}

} // namespace
} // namespace ruvo::testing
