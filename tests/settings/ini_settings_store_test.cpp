/*
 * Drives IniSettingsStore on real files in temporary folders and checks the values it returns as
 * well as the bytes and directory entries it leaves. Values go in by application, section and key,
 * then come back through the same store, through a fresh one on the same folder, or straight from
 * the file; the fresh store shows what really reached the disk. The failure tests provoke a write
 * that must return false, and where a good file existed they compare it with its earlier bytes.
 * Some tests change the effective user, the file size limit, signal handling or the environment,
 * which belong to the whole process, so they must not share it with tests running in parallel.
 */
#include "platform/settings/ini_settings_store.h"
#include "settings/settings_test_util.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ruvo;
using namespace ruvo::testing;

namespace {

// The application name is also the file name: everything written under it lands in Zeda.ini.
const QString kApp = QStringLiteral("Zeda");

// One value for the round trip; `name` only labels it in failure messages, because the text itself
// may be unprintable.
struct OddValue {
    const char *name;
    QString text;
};

// Texts that a plain INI file would bend: list separators, comment starts, quotes, escapes,
// blanks at the ends, line breaks, Cyrillic, QSettings' own "@" forms.
const std::vector<OddValue> kOddValues{
    {"plain", QStringLiteral("1E3")},
    {"empty", QString()},
    {"comma", QStringLiteral("1C4,2D4")},
    {"comma and blank", QStringLiteral("1C4, 2D4")},
    {"semicolon", QStringLiteral("a;b")},
    {"comment start", QStringLiteral("; not a comment")},
    {"hash", QStringLiteral("# nor this")},
    {"blank then semicolon", QStringLiteral("1E3 ;x")},
    {"double quotes", QStringLiteral("\"1E3\"")},
    {"lone quote", QStringLiteral("\"")},
    {"single quotes", QStringLiteral("'1E3'")},
    {"backslashes", QStringLiteral("C:\\x0041\\n\\")},
    {"equals", QStringLiteral("a=b=c")},
    {"leading blank", QStringLiteral(" 1E3")},
    {"trailing blank", QStringLiteral("1E3 ")},
    {"only blanks", QStringLiteral("   ")},
    {"tab", QStringLiteral("\t1\tE3\t")},
    {"line breaks", QStringLiteral("1E3\n2E3\r\n\r")},
    {"control characters", QString::fromUtf16(u"\u0001\u001f\u007fA\u0000B", 7)},
    {"cyrillic", QStringLiteral("ля-ля, ё'")},
    {"section lookalike", QStringLiteral("[ZedaUd]")},
    {"at forms", QStringLiteral("@Invalid()")},
    {"double at", QStringLiteral("@@x")},
    {"byte array form", QStringLiteral("@ByteArray(1E3)")},
    {"emoji", QStringLiteral("\U0001F3B5 note")},
};

// Keys are plain and numbered, such as Value_3 for index 3, so that only the values are odd and no
// two entries share a key.
QString oddKey(size_t index) {
    return QStringLiteral("Value_%1").arg(index);
}

} // namespace

TEST(IniSettingsStore, OddValuesComeBackExactlyThroughTheFile) {
    QTemporaryDir dir;
    {
        IniSettingsStore store(dir.path());
        // All values go into one section of one file, so a line break or a "[ZedaUd]" that was not
        // escaped would also damage its neighbours.
        for (size_t i = 0; i < kOddValues.size(); ++i)
            ASSERT_TRUE(store.write(kApp, "Odd", oddKey(i), kOddValues[i].text))
                << kOddValues[i].name;
    }
    // a second store object reads what the file holds, not what the first one wrote
    IniSettingsStore reader(dir.path());
    for (size_t i = 0; i < kOddValues.size(); ++i)
        EXPECT_EQ(reader.read(kApp, "Odd", oddKey(i)), kOddValues[i].text) << kOddValues[i].name;

    // and the file on its own, parsed afresh after a copy, gives them too
    const QString copyFolder = dir.filePath("copy");
    // QFile::copy does not create folders, so the target has to exist first. The new path also
    // rules out an answer remembered for the old one.
    QDir().mkpath(copyFolder);
    ASSERT_TRUE(QFile::copy(dir.filePath("Zeda.ini"), copyFolder + "/Zeda.ini"));
    IniSettingsStore copy(copyFolder);
    for (size_t i = 0; i < kOddValues.size(); ++i)
        EXPECT_EQ(copy.read(kApp, "Odd", oddKey(i)), kOddValues[i].text) << kOddValues[i].name;
}

TEST(IniSettingsStore, FileIsPlainUtf8IniThatAPersonCanRead) {
    QTemporaryDir dir;
    IniSettingsStore store(dir.path());
    ASSERT_TRUE(store.write(kApp, "ZedaUd", "Text2_0", "1E3"));
    ASSERT_TRUE(store.write(kApp, "ZedaUd", "Text2_1", "ля"));
    // Written after ZedaUd but expected before it in the file: sections are ordered by name, not
    // by time of writing.
    ASSERT_TRUE(store.write(kApp, "ZedaColor", "Picture1_0", "-2147483633"));
    ASSERT_TRUE(store.write(kApp, "ZedaUd", "Text2_2", "a,b"));
    // Compares the whole file byte by byte, so the blank line between sections, the unescaped
    // Cyrillic and the quotes around only the value with a comma are all part of the format.
    EXPECT_EQ(readBytes(dir.filePath("Zeda.ini")),
              QByteArray("[ZedaColor]\nPicture1_0=-2147483633\n\n"
                         "[ZedaUd]\nText2_0=1E3\nText2_1=\xD0\xBB\xD1\x8F\nText2_2=\"a,b\"\n"));
}

TEST(IniSettingsStore, MissingValuesReadEmptyAndAFolderIsMadeOnWrite) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("not/yet/there");
    IniSettingsStore store(folder);
    // A missing value reads as an empty string, and QString() compares equal to one, so a reader
    // cannot tell "not there" from "stored empty".
    EXPECT_EQ(store.read(kApp, "ZedaUd", "Text2_0"), QString());
    EXPECT_FALSE(QDir(folder).exists()) << "a read makes nothing";

    // The write has to create all three missing levels of the path.
    ASSERT_TRUE(store.write(kApp, "ZedaUd", "Text2_0", "1E3"));
    EXPECT_TRUE(QFile::exists(folder + "/Zeda.ini"));
    EXPECT_EQ(store.read(kApp, "ZedaUd", "Text2_1"), QString());
    EXPECT_EQ(store.read(kApp, "ZedaPr", "Text2_0"), QString()) << "sections are apart";
    EXPECT_EQ(store.read("Other", "ZedaUd", "Text2_0"), QString()) << "applications are apart";
    EXPECT_EQ(store.read(kApp, "zedaud", "text2_0"), QString()) << "names are exact";
    EXPECT_EQ(entriesOf(folder), QStringList{"Zeda.ini"}) << "no lock or temporary file left";
}

TEST(IniSettingsStore, OneFilePerApplication) {
    QTemporaryDir dir;
    IniSettingsStore store(dir.path());
    ASSERT_TRUE(store.write("Zeda", "Ruvo", "Ruvo", "1"));
    ASSERT_TRUE(store.write("Другое", "Ruvo", "Ruvo", "2"));
    // entriesOf sorts by name, so the expected list is in that order, Latin before Cyrillic.
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"Zeda.ini", "Другое.ini"}));
    EXPECT_EQ(store.read("Zeda", "Ruvo", "Ruvo"), "1");
    EXPECT_EQ(store.read("Другое", "Ruvo", "Ruvo"), "2");
    // a name that would leave the folder is refused, not followed
    EXPECT_FALSE(store.write("../Zeda", "Ruvo", "Ruvo", "3"));
    EXPECT_FALSE(store.write("", "Ruvo", "Ruvo", "3"));
    // Reading under a refused name gives the same empty result as a missing value.
    EXPECT_EQ(store.read("../Zeda", "Ruvo", "Ruvo"), QString());
}

TEST(IniSettingsStore, WriteKeepsWhatAnotherProcessWroteMeanwhile) {
    QTemporaryDir dir;
    IniSettingsStore store(dir.path());
    ASSERT_TRUE(store.write(kApp, "ZedaUd", "Text2_0", "1E3"));
    // The store has now seen the file once. If it kept that content and wrote from it, the foreign
    // lines added next would be lost, so the write below must start from the file as it is then.
    EXPECT_EQ(store.read(kApp, "ZedaUd", "Text2_0"), "1E3");
    // another program (or a person) rewrites the file
    ASSERT_TRUE(writeBytes(dir.filePath("Zeda.ini"),
                           "[ZedaUd]\nText2_0=1E3\nText2_5=by hand\n[Pausa]\nCombo5=2P\n"));
    ASSERT_TRUE(store.write(kApp, "ZedaUd", "Text2_1", "1G4"));

    IniSettingsStore reader(dir.path());
    EXPECT_EQ(reader.read(kApp, "ZedaUd", "Text2_5"), "by hand");
    EXPECT_EQ(reader.read(kApp, "Pausa", "Combo5"), "2P");
    EXPECT_EQ(reader.read(kApp, "ZedaUd", "Text2_1"), "1G4");
}

TEST(IniSettingsStore, AValueOfTenMegabytes) {
    QTemporaryDir dir;
    IniSettingsStore store(dir.path());
    // About ten million characters, each two bytes in UTF-8, so the file is roughly 20 MB.
    QString big(10 * 1024 * 1024, u'Ж');
    // A comma and a quote deep inside make the value need quoting and escaping, not just copying.
    big[12345] = u',';
    big[777777] = u'"';
    ASSERT_TRUE(store.write(kApp, "ZedaUd", "Text2_0", big));
    // A small write after the large one has to carry the large value over intact.
    ASSERT_TRUE(store.write(kApp, "ZedaUd", "Text2_1", "1G4"));
    IniSettingsStore reader(dir.path());
    // Compared inside EXPECT_TRUE so that a failure does not print both texts in full.
    EXPECT_TRUE(reader.read(kApp, "ZedaUd", "Text2_0") == big);
    EXPECT_EQ(reader.read(kApp, "ZedaUd", "Text2_1"), "1G4");
}

TEST(IniSettingsStore, WriteFailsWhenTheFolderCannotBeMade) {
    QTemporaryDir dir;
    ASSERT_TRUE(writeBytes(dir.filePath("plain-file"), "x"));
    // The parent of this folder is a regular file, so creating it fails for every user, root
    // included; no change of rights is needed.
    IniSettingsStore store(dir.filePath("plain-file/store"));
    EXPECT_FALSE(store.write(kApp, "ZedaUd", "Text2_0", "1E3"));
    EXPECT_EQ(store.read(kApp, "ZedaUd", "Text2_0"), QString());
    EXPECT_EQ(readBytes(dir.filePath("plain-file")), "x");
}

TEST(IniSettingsStore, FailedWriteLeavesTheFileAndTheValue) {
    struct Case {
        const char *name;
        mode_t folderMode;
        mode_t fileMode;
    };
    // In the first case the file could still be overwritten in place, but no new file can be made
    // beside it. In the last, the folder would allow a rename over the read-only file, so the
    // store must respect the mode of the file itself.
    const Case cases[] = {
        {"read-only folder, writable file", 0555, 0666},
        {"read-only folder and file", 0555, 0644},
        {"read-only file in a writable folder", 0777, 0444},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // QTemporaryDir creates its folder for the owner alone; without this the unprivileged user
        // could not even reach the store inside it.
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString folder = dir.filePath("store");
        IniSettingsStore store(folder);
        ASSERT_TRUE(store.write(kApp, "ZedaUd", "Text2_0", "kept"));
        ASSERT_TRUE(store.write(kApp, "ZedaUd", "Text2_1", "also kept"));
        const QString file = folder + "/Zeda.ini";
        const QByteArray before = readBytes(file);
        ASSERT_EQ(chmod(QFile::encodeName(file).constData(), c.fileMode), 0);
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        {
            // Begins after the files and modes are set up and ends before the modes are restored,
            // since only the owner or root may change them.
            UnprivilegedScope unprivileged;
            if (!unprivileged.permissionsHold())
                GTEST_SKIP() << "cannot drop root's rights here";
            // One refused write changes an existing key and the other adds a key; the reads that
            // follow must show neither, so a failed value may not linger in memory.
            EXPECT_FALSE(store.write(kApp, "ZedaUd", "Text2_0", "lost"));
            EXPECT_FALSE(store.write(kApp, "ZedaUd", "Text2_9", "new"));
            EXPECT_EQ(store.read(kApp, "ZedaUd", "Text2_0"), "kept");
            EXPECT_EQ(store.read(kApp, "ZedaUd", "Text2_9"), QString());
        }
        // Makes the folder writable again, both for the later write and so that the temporary
        // folder can be removed.
        chmod(QFile::encodeName(folder).constData(), 0755);
        chmod(QFile::encodeName(file).constData(), 0644);
        EXPECT_EQ(readBytes(file), before);
        EXPECT_EQ(entriesOf(folder), QStringList{"Zeda.ini"});

        // once the folder is writable again, the refused values do not come back with the
        // next write
        ASSERT_TRUE(store.write(kApp, "ZedaUd", "Text2_2", "later"));
        IniSettingsStore reader(folder);
        EXPECT_EQ(reader.read(kApp, "ZedaUd", "Text2_0"), "kept");
        EXPECT_EQ(reader.read(kApp, "ZedaUd", "Text2_1"), "also kept");
        EXPECT_EQ(reader.read(kApp, "ZedaUd", "Text2_9"), QString());
        EXPECT_EQ(reader.read(kApp, "ZedaUd", "Text2_2"), "later");
    }
}

// A full disk, made by a file size limit: the new file cannot be written whole, so the
// old one must stay and nothing half-written may be left beside it.
TEST(IniSettingsStore, FullDiskLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    IniSettingsStore store(dir.path());
    ASSERT_TRUE(store.write(kApp, "ZedaUd", "Text2_0", "kept"));
    const QString file = dir.filePath("Zeda.ini");
    const QByteArray before = readBytes(file);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error instead, so this must come before the limit is set.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; an unprivileged process may raise it again up to the
    // unchanged hard limit.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 8192 one-byte characters cannot fit under the limit of 4096 bytes. The result is kept and
    // checked later, because the limit holds for every file of the process, including test output
    // sent to a file.
    const bool written = store.write(kApp, "ZedaUd", "Text2_1", QString(8192, u'x'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zeda.ini"});
    EXPECT_EQ(store.read(kApp, "ZedaUd", "Text2_1"), QString());
    EXPECT_EQ(IniSettingsStore(dir.path()).read(kApp, "ZedaUd", "Text2_0"), "kept");
}

TEST(IniSettingsStore, UnreadableFileIsNotReplaced) {
    QTemporaryDir dir;
    // A directory under the file's name cannot be read as a file even by root, so the failure does
    // not depend on who runs the test.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Zeda.ini")) << "a folder where the file should be";
    IniSettingsStore store(dir.path());
    EXPECT_FALSE(store.write(kApp, "ZedaUd", "Text2_0", "1E3"));
    EXPECT_EQ(store.read(kApp, "ZedaUd", "Text2_0"), QString());
    EXPECT_TRUE(QFileInfo(dir.filePath("Zeda.ini")).isDir());
}

TEST(IniSettingsStore, DefaultFolderIsThePerUserConfigurationOfRuvo) {
    // The generic location contains no application or organisation name, so the folder does not
    // depend on what the running program is called.
    EXPECT_EQ(IniSettingsStore::defaultFolder(),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/ruvo");
}

// Where the per-user folder is: under XDG_CONFIG_HOME, else HOME, else (HOME unset, as under
// some service managers and `env -i`) the home folder of the password database, never "/".
TEST(IniSettingsStore, DefaultFolderComesFromTheEnvironmentOrThePasswordDatabase) {
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const passwd *entry = ::getpwuid(::geteuid());
    // Checked before the environment is touched; from there on only EXPECT is used, so a failed
    // check still reaches the restoring lines.
    ASSERT_NE(entry, nullptr);
    // The entry points to storage that a later password lookup may overwrite, so the path is
    // copied at once.
    const QString databaseHome = QString::fromLocal8Bit(entry->pw_dir);

    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", "/some/home");
    EXPECT_EQ(IniSettingsStore::defaultFolder(), QStringLiteral("/some/home/.config/ruvo"));
    // HOME is still set here, which shows that XDG_CONFIG_HOME takes precedence over it.
    qputenv("XDG_CONFIG_HOME", "/some/config");
    EXPECT_EQ(IniSettingsStore::defaultFolder(), QStringLiteral("/some/config/ruvo"));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("HOME");
    EXPECT_EQ(IniSettingsStore::defaultFolder(), databaseHome + QStringLiteral("/.config/ruvo"));
    // An empty home folder joined with the rest would give "/.config/ruvo", a path at the root of
    // the file system.
    EXPECT_FALSE(IniSettingsStore::defaultFolder().startsWith(u"/.config"));

    qputenv("HOME", home);
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing, so the two are restored differently.
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
}
