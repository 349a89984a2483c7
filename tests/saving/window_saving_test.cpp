// The settings window's saves and loads on real files: "Сохранить изм." takes its thirty row
// values with a yield before each and changes the file once; a store that cannot be used is
// told once in a message that names the file and the reason.

#include "saving/saving_util.h"

#include "interfaces/midi_output.h"
#include "platform/settings/ini_settings_store.h"
#include "platform/virtual/virtual_sound_services.h"
#include "ui/settings_window.h"
#include "ui/settings_window_instance.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <sys/inotify.h>

namespace ruvo::testing {
namespace {

/// The virtual clock, with a hook at each yield.
class HookedClock final : public SoundServices {
public:
    void tone(int hz, int ms) override { m_clock.tone(hz, ms); }
    void sleep(int ms) override { m_clock.sleep(ms); }
    std::uint32_t clockMs() override { return m_clock.clockMs(); }
    // The wrapped clock yields first and the hook runs after it, still inside the caller's yield,
    // so a test can look at the disk between two steps of a save. An empty hook is skipped because
    // calling an empty std::function throws.
    void yield() override {
        m_clock.yield();
        if (onYield)
            onYield();
    }
    std::function<void()> onYield;

private:
    VirtualSoundServices m_clock;
};

/// A settings window on the store of `folder`.
class SettingsWindowOn {
public:
    // The window gets this object's own clock, so a hook set on it later takes effect in a window
    // that is already open. The factory returns a null pointer, which means the window runs
    // without a MIDI output.
    explicit SettingsWindowOn(IniSettingsStore &store)
        : m_instance(ui::Form2Context{
              store, [] { return std::unique_ptr<MidiOutput>(); }, clock, {}, 96}) {
        m_instance.showWindow();
    }
    // Closing may only post a deferred deletion, and no event loop runs here to carry it out.
    // Sending those events by hand ends the form while the clock and the caller's store still
    // exist.
    ~SettingsWindowOn() {
        if (m_instance.form())
            m_instance.form()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ui::Form2 &form() { return *m_instance.form(); }
    // The row must exist, because the field found is used unchecked. Selecting everything and
    // inserting replaces the old text the way an edit does: insert() validates the result, which
    // setText() does not.
    void setStressedCode(int row, const QString &code) {
        QLineEdit *edit = form().findChild<QLineEdit *>(QStringLiteral("Text2_%1").arg(row));
        edit->selectAll();
        edit->insert(code);
    }
    QString stressedCode(int row) {
        return form().findChild<QLineEdit *>(QStringLiteral("Text2_%1").arg(row))->text();
    }
    // The tests read the disk and look for messages right after this call, so they count on the
    // whole save running inside click().
    void save() { form().findChild<QPushButton *>(QStringLiteral("Command4"))->click(); }
    /// The message of that name over the window, its text and details; closed after reading.
    QString takeMessage(const char *name) {
        auto *box = form().findChild<QMessageBox *>(QLatin1String(name));
        // An empty result stands for "no such message", which is what the tests check when nothing
        // should be told.
        if (!box)
            return {};
        const QString text = box->text() + u'\n' + box->informativeText();
        // Without its name the box cannot be found again, so a second call with the same name
        // returns only a message shown since.
        box->setObjectName({});
        box->accept();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return text;
    }

    // Declared before the window instance, so it is constructed before the instance receives it
    // and destroyed after it.
    HookedClock clock;

private:
    ui::SettingsWindowInstance m_instance;
};

/// Counts what happens to the name "Zeda.ini" in a folder: each creation, rename onto it,
/// write or close after writing.
class NameWatch {
public:
    // The folder is watched, not the file: a rename puts another inode under the name, and a watch
    // on the file would stay with the old one. Only changes made after construction are counted.
    explicit NameWatch(const QString &folder) {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                            IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE);
    }
    ~NameWatch() { ::close(m_fd); }
    // Reads the queue until it is empty and adds to a running total; events of other names are
    // consumed and dropped. A temporary file renamed onto the name counts 1, since its creation
    // and writing carry the temporary name. Writing in place would count at least 2, a
    // modification and a close.
    int changesOf(const char *name) {
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            // The descriptor does not block, so an empty queue ends the loop with -1 instead of
            // waiting for another event.
            if (n <= 0)
                return m_changes;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && std::strcmp(event->name, name) == 0)
                    ++m_changes;
                // Records vary in length: a fixed header, then `len` bytes of padded name. For
                // "Zeda.ini" that is 16 + 16, so the next record starts 32 bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd = -1;
    int m_changes = 0;
};

TEST(WindowSaving, SaveChangesTakesEachValueAfterAYieldAndChangesTheFileOnce) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Zeda.ini");
    IniSettingsStore store(dir.path());
    ASSERT_TRUE(store.write("Zeda", "ZedaUd", "Text2_0", "4B2"));
    const QByteArray before = readBytes(file);

    SettingsWindowOn window(store);
    window.setStressedCode(0, "2C1");
    window.setStressedCode(9, "1D2");
    int yields = 0;
    QList<QByteArray> seenDuringTheSave;
    // Each yield takes a copy of the file as it is on the disk, so a save that wrote row by row
    // would show up in the later copies.
    window.clock.onYield = [&] {
        ++yields;
        seenDuringTheSave << readBytes(file);
    };
    // Created after the first write and the opening of the window, so that only the save itself is
    // counted.
    NameWatch watch(dir.path());
    window.save();
    // The hook refers to locals that are destroyed before the window, so it must be gone before
    // the window closes.
    window.clock.onYield = {};

    EXPECT_EQ(yields, 30) << "a yield before each of the thirty row values";
    for (const QByteArray &seen : seenDuringTheSave)
        ASSERT_EQ(seen, before) << "a part of the save reached the disk before the rest";
    EXPECT_EQ(watch.changesOf("Zeda.ini"), 1) << "one change of the file for the whole table";
    const QByteArray after = readBytes(file);
    EXPECT_TRUE(after.contains("Text2_0=2C1") && after.contains("Text2_9=1D2")) << after.data();
    // The test never sets this value; it shows that the save also writes what was not edited.
    EXPECT_TRUE(after.contains("Combo5=1P"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zeda.ini"});
    EXPECT_TRUE(window.takeMessage("SaveFailedMessage").isEmpty());
}

TEST(WindowSaving, AFailedSaveOnAFullDiskNamesTheReasonAndChangesNothing) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("disk");
    SmallFileSystem disk(folder);
    SKIP_UNLESS_MOUNTED(disk);
    IniSettingsStore store(folder);
    ASSERT_TRUE(store.write("Zeda", "ZedaUd", "Text2_0", "4B2"));
    const QByteArray before = readBytes(folder + "/Zeda.ini");
    // The free space is used up only after the first good write, so there is an old file for the
    // failed save to preserve.
    fillUp(folder + "/filler");

    SettingsWindowOn window(store);
    window.setStressedCode(0, "2C1");
    window.save();
    const QString message = window.takeMessage("SaveFailedMessage");
    EXPECT_TRUE(message.contains("Не удалось сохранить")) << message.toStdString();
    EXPECT_TRUE(message.contains(folder + "/Zeda.ini")) << message.toStdString();
    EXPECT_TRUE(message.contains("No space left on device")) << message.toStdString();
    EXPECT_EQ(readBytes(folder + "/Zeda.ini"), before);
    EXPECT_EQ(window.stressedCode(0), "2C1") << "the edit stays for another try";
}

TEST(WindowSaving, AStoreFileThatIsNoTextIsToldOnceAndKeptBeforeTheSave) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Zeda.ini");
    // The last two bytes of the second value are not UTF-8: EC opens a three-byte sequence, but E0
    // cannot continue one. Row 0 is plain ASCII and stays readable.
    const QByteArray cp1251("[ZedaUd]\nText2_0=1C5\nText2_1=\xEC\xE0\n");
    ASSERT_TRUE(writeBytes(file, cp1251));
    IniSettingsStore store(dir.path());
    {
        SettingsWindowOn window(store);
        const QString message = window.takeMessage("StoreProblemMessage");
        EXPECT_TRUE(message.contains(file + " записан не в UTF-8")) << message.toStdString();
        EXPECT_TRUE(message.contains(file + ".unreadable")) << message.toStdString();
        EXPECT_EQ(window.stressedCode(0), "1C5") << "what could be read is used";
    }
    // A second window on the same store object: the problem was told to the first one and must not
    // be told again on opening.
    SettingsWindowOn window(store);
    EXPECT_TRUE(window.takeMessage("StoreProblemMessage").isEmpty()) << "told once";
    window.setStressedCode(2, "1D4");
    // the row that was no text reads as no note, which a save refuses: the user mends it first
    window.setStressedCode(1, "1G4");
    window.save();
    // The same message name now carries a different text: the save has replaced the file and tells
    // where the old bytes went.
    const QString kept = window.takeMessage("StoreProblemMessage");
    EXPECT_TRUE(kept.contains("прежний файл сохранён как " + file + ".unreadable"))
        << kept.toStdString();
    EXPECT_EQ(readBytes(file + ".unreadable"), cp1251);
    EXPECT_TRUE(readBytes(file).contains("Text2_2=1D4"));
}

TEST(WindowSaving, AStoreThatCannotBeReadIsToldAndTheWindowOpensWithTheDefaults) {
    QTemporaryDir dir;
    // An ordinary blocking open of a pipe without a writer would wait forever, so the store has to
    // notice the file type for this test to finish at all.
    ASSERT_TRUE(makeFifo(dir.filePath("Zeda.ini")));
    IniSettingsStore store(dir.path());
    SettingsWindowOn window(store);
    const QString message = window.takeMessage("StoreProblemMessage");
    EXPECT_TRUE(message.contains(dir.filePath("Zeda.ini"))) << message.toStdString();
    EXPECT_TRUE(message.contains("это именованный канал, а не обычный файл"))
        << message.toStdString();
    EXPECT_EQ(window.stressedCode(0), "1E3");

    window.save();
    const QString failed = window.takeMessage("SaveFailedMessage");
    EXPECT_TRUE(failed.contains("именованный канал")) << failed.toStdString();
    // The refused save must not have put a regular file in the place of the pipe.
    EXPECT_TRUE(S_ISFIFO(modeOf(dir.filePath("Zeda.ini"))));
}

} // namespace
} // namespace ruvo::testing
