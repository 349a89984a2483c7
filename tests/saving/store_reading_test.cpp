// Store files that cannot be used as they are: in another encoding, of random bytes, not
// readable by the user, a FIFO, a plain file named as the folder. ruvo-cli tells them on
// stderr and goes on with what it could read; the first save keeps a file that is no text
// beside it before it rewrites it.

#include "saving/saving_util.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

QStringList tableArgs(const QString &folder, const QStringList &more = {}) {
    return QStringList{"table", "--settings", folder} + more;
}

QByteArray defaultTable() {
    return runCli({"table", "--defaults"}).out;
}

QByteArray utf16(const QString &text) {
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(17);
    for (char &byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

struct DamagedFile {
    const char *name;
    QByteArray bytes;
    const char *stressedOfRow0; ///< what of it can be read
};

std::vector<DamagedFile> damagedFiles() {
    // CP1251 of "[ZedaUd]\nText2_0=1C5\nText2_1=ма\n": the code of row 0 still reads
    return {
        {"CP1251", QByteArray("[ZedaUd]\nText2_0=1C5\nText2_1=\xEC\xE0\n"), "1C5"},
        {"UTF-16", utf16(QStringLiteral("[ZedaUd]\r\nText2_0=1C5\r\n")), "1E3"},
        {"random bytes", randomBytes(100 * 1024), "1E3"},
    };
}

TEST(StoreReading, AFileThatIsNoUtf8IsToldUsedAsFarAsItReadsAndKeptBeforeASave) {
    for (const DamagedFile &damaged : damagedFiles()) {
        SCOPED_TRACE(damaged.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("Zeda.ini");
        ASSERT_TRUE(writeBytes(file, damaged.bytes));

        const CliRun shown = runCli(tableArgs(dir.path()));
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_TRUE(shown.err.contains((file + " is not UTF-8 text").toUtf8()))
            << shown.err.constData();
        EXPECT_TRUE(shown.err.contains((file + ".unreadable").toUtf8())) << shown.err.constData();
        EXPECT_TRUE(shown.out.startsWith(QByteArray("а\t") + damaged.stressedOfRow0 + '\t'))
            << shown.out.left(40).constData();
        EXPECT_EQ(readBytes(file), damaged.bytes) << "a read changes nothing";

        const CliRun set = runCli(tableArgs(dir.path(), {"--set", "2", "stressed", "1D4"}));
        EXPECT_EQ(set.exitCode, 0) << set.err.constData();
        EXPECT_TRUE(set.err.contains(("the original is kept as " + file + ".unreadable").toUtf8()))
            << set.err.constData();
        EXPECT_EQ(readBytes(file + ".unreadable"), damaged.bytes);
        const QByteArray rewritten = readBytes(file);
        EXPECT_TRUE(rewritten.contains("Text2_2=1D4"));
        EXPECT_EQ(rewritten.contains("Text2_0=1C5"), damaged.stressedOfRow0 == QByteArray("1C5"));
        EXPECT_TRUE(runCli(tableArgs(dir.path())).err.isEmpty()) << "the new file is text";

        // the next damaged file is kept under the next free name
        ASSERT_TRUE(writeBytes(file, damaged.bytes));
        const CliRun again = runCli(tableArgs(dir.path(), {"--pause", "2P"}));
        EXPECT_EQ(again.exitCode, 0);
        EXPECT_TRUE(again.err.contains((file + ".unreadable.1").toUtf8())) << again.err.constData();
        EXPECT_EQ(readBytes(file + ".unreadable.1"), damaged.bytes);
        EXPECT_EQ(entriesOf(dir.path()),
                  (QStringList{"Zeda.ini", "Zeda.ini.unreadable", "Zeda.ini.unreadable.1"}));
    }
}

/// ruvo-cli for a run as "nobody": the build's own when the run is not made as another user;
/// else a copy of it and of the full command line it hands commands to, in the same layout
/// (bin/, libexec/ruvo/) under `folder`, since nobody may be unable to reach the build tree (a
/// clone in a folder only root may enter).
QString programForNobody(const QString &folder) {
    if (::geteuid() != 0)
        return cliProgram();
    const QString front = folder + "/bin/ruvo-cli";
    const QString full = folder + "/libexec/ruvo/ruvo-cli-full";
    const bool copied =
        QDir().mkpath(folder + "/bin") && QDir().mkpath(folder + "/libexec/ruvo") &&
        QFile::copy(cliProgram(), front) &&
        QFile::copy(QStringLiteral(RUVO_BIN_DIR "/../libexec/ruvo/ruvo-cli-full"), full);
    EXPECT_TRUE(copied) << "the programs could not be copied for the run as nobody";
    return front;
}

TEST(StoreReading, AStoreThatCannotBeReadIsToldAndTheDefaultsAreUsed) {
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString folder = dir.filePath("store");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/Zeda.ini";
    ASSERT_TRUE(writeBytes(file, "[ZedaUd]\nText2_0=4B2\n"));
    // anyone may write the file and the folder, no one may read the file
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0222), 0);
    ASSERT_TRUE(writeBytes(dir.filePath("poem.txt"), "ма'ма\n"));
    ASSERT_TRUE(writeBytes(dir.filePath("plain"), "not a folder"));
    const QString poem = dir.filePath("poem.txt");

    // root reads every file: the run is made as "nobody"
    const QString wrapper =
        ::geteuid() == 0 ? QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups ")
                         : QString();
    const QString program = programForNobody(dir.filePath("programs"));
    const struct {
        const char *settings;
        const char *reason;
    } stores[] = {{"store", "Permission denied"}, {"plain", "Not a directory"}};
    for (const auto &store : stores) {
        const QString settings = dir.filePath(store.settings);
        const QList<QStringList> commands{
            {"table", "--settings", settings},
            {"notes", "--settings", settings, poem},
            {"play", "--settings", settings, "--virtual-clock", "--trace", poem},
        };
        for (const QStringList &command : commands) {
            SCOPED_TRACE(command.join(' ').toStdString());
            const CliRun run = runShell(wrapper + "\"$@\"", QStringList{program} + command);
            EXPECT_EQ(run.exitCode, 0) << run.err.constData();
            EXPECT_TRUE(run.err.contains(("cannot read " + settings + "/Zeda.ini: ").toUtf8() +
                                         store.reason))
                << run.err.constData();
            EXPECT_EQ(run.err.count("cannot read"), 1) << "told once";
        }
        EXPECT_EQ(runShell(wrapper + "\"$@\"", {program, "table", "--settings", settings}).out,
                  defaultTable());
    }
    // and the file is not rewritten from the defaults, which would lose what it holds
    const CliRun set =
        runShell(wrapper + "\"$@\"", {program, "table", "--settings", folder, "--pause", "2P"});
    EXPECT_EQ(set.exitCode, 1) << set.err.constData();
    EXPECT_TRUE(set.err.contains("it cannot be read (Permission denied)")) << set.err.constData();
    ::chmod(QFile::encodeName(file).constData(), 0644);
    EXPECT_EQ(readBytes(file), "[ZedaUd]\nText2_0=4B2\n");
}

TEST(StoreReading, AFifoOrADeviceNamedZedaIniIsNeverOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(makeFifo(dir.filePath("Zeda.ini")));
    ASSERT_TRUE(writeBytes(dir.filePath("poem.txt"), "ма'ма\n"));
    for (const QStringList &command :
         {QStringList{"table"}, QStringList{"notes", dir.filePath("poem.txt")}}) {
        SCOPED_TRACE(command.first().toStdString());
        const CliRun run =
            runCli(QStringList{command.first(), "--settings", dir.path()} + command.mid(1));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(run.crashed) << "it blocked on the FIFO";
        EXPECT_TRUE(run.err.contains("it is a FIFO, not a regular file")) << run.err.constData();
    }
    const CliRun set = runCli(tableArgs(dir.path(), {"--pause", "2P"}));
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_TRUE(set.err.contains("a FIFO")) << set.err.constData();
    EXPECT_TRUE(S_ISFIFO(modeOf(dir.filePath("Zeda.ini")))) << "left as it is";

    if (::geteuid() != 0)
        GTEST_SKIP() << "the device node case takes root (mknod)";
    ASSERT_TRUE(QFile::remove(dir.filePath("Zeda.ini")));
    ASSERT_TRUE(makeCharacterDevice(dir.filePath("Zeda.ini")));
    const CliRun shown = runCli(tableArgs(dir.path()));
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_TRUE(shown.err.contains("a character device")) << shown.err.constData();
    EXPECT_EQ(shown.out, defaultTable());
}

TEST(StoreReading, TheWindowProgramOpensOnAFifoNamedZedaIni) {
    QTemporaryDir dir;
    ASSERT_TRUE(makeFifo(dir.filePath("Zeda.ini")));
    QProcess program;
    QProcessEnvironment env = cliEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    // it shows its windows, saves their pictures and ends
    program.start(QStringLiteral(RUVO_BIN_DIR "/ruvo"),
                  {"--settings", dir.path(), "--audio", "null", "--midi-backends", "null",
                   "--screenshot", dir.filePath("shot.png")});
    ASSERT_TRUE(program.waitForStarted());
    const bool ended = program.waitForFinished(60000);
    if (!ended)
        program.kill();
    EXPECT_TRUE(ended) << "the window program hung on the FIFO";
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
    EXPECT_TRUE(QFile::exists(dir.filePath("shot.png")));
}

} // namespace
} // namespace ruvo::testing
