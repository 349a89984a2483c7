// What ruvo-cli makes of its standard streams and of the small cases of its options: a
// failed write of the output, a closed stream, a reader that goes away, an empty code, the
// settings folder of `sequence`, file names that are no UTF-8, a very large store file.

#include "saving/saving_util.h"

#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

// Runs ruvo-cli as a child process and checks what a caller sees of it: the exit code, the bytes
// on standard output and the text on standard error. SetUp puts a short poem and a sequence
// pattern into a temporary folder of the test's own, and the tests pass paths inside that folder.
// Cases about closed, full or abandoned streams and about raw file names go through a shell, which
// arranges the streams or the names before the program starts; the rest call it directly.
class CliOutput : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its input
    // files.
    void SetUp() override {
        ASSERT_TRUE(writeBytes(m_dir.filePath("poem.txt"), "Как ны'не сбира'ется ве'щий Оле'г\n"));
        ASSERT_TRUE(writeBytes(m_dir.filePath("pattern.txt"), "0001:3C......"));
    }
    QString path(const char *name) const { return m_dir.filePath(name); }

    /// Every command with what it writes to standard output.
    QList<QStringList> commands() const {
        const QString poem = path("poem.txt");
        // Argument lists without the program's name; the caller puts cliProgram() in front.
        return {
            {"notes", "--defaults", poem},
            {"note", "1C4"},
            {"play", "--defaults", "--virtual-clock", "--trace", poem},
            {"accompaniment", "--defaults", poem},
            {"sequence", "--virtual-clock", "--trace", path("pattern.txt")},
            {"devices", "--midi-backends", "null,trace"},
            {"table", "--defaults"},
            {"stress", "--settings", m_dir.path(), poem},
            {"--help"},
        };
    }

    QTemporaryDir m_dir;
};

TEST_F(CliOutput, AFailedWriteOfTheOutputIsAnErrorWithTheSystemsReason) {
    // Writes to /dev/full fail with ENOSPC, while `>&-` starts the program with descriptor 1
    // closed, so its writes fail with EBADF.
    const struct {
        const char *redirection;
        const char *message;
    } outputs[] = {
        {">/dev/full", "ruvo-cli: write error: No space left on device\n"},
        {">&-", "ruvo-cli: write error: Bad file descriptor\n"},
    };
    for (const auto &output : outputs) {
        for (const QStringList &command : commands()) {
            SCOPED_TRACE(command.join(' ').toStdString() + " " + output.redirection);
            // The redirection is pasted into the script as text, since a shell does not recognise
            // one that comes out of an expansion. "$@" keeps each argument a single word.
            const CliRun run = runShell(QStringLiteral("\"$@\" %1").arg(output.redirection),
                                        QStringList{cliProgram()} + command);
            EXPECT_EQ(run.exitCode, 1);
            // Only the end is compared, so a command may say something else on standard error
            // first.
            EXPECT_TRUE(run.err.endsWith(output.message)) << run.err.constData();
        }
    }
}

TEST_F(CliOutput, AReaderThatGoesAwayEndsTheRunQuietly) {
    // more than a pipe holds, so the writer meets the closed pipe
    QByteArray poem;
    // Each line is 30 bytes in UTF-8, so the poem comes to 1.2 million bytes.
    for (int i = 0; i < 40000; ++i)
        poem += "ма'ма мы'ла ра'му\n";
    ASSERT_TRUE(writeBytes(path("long.txt"), poem));
    // bash, for PIPESTATUS
    QProcess bash;
    // The first argument after a `-c` script becomes $0, here the program, and the next $1.
    // PIPESTATUS has to be read by the very next command, as each pipeline overwrites it; element
    // 0 is ruvo-cli's status, not that of `head`.
    bash.start("/bin/bash", {"-c",
                             "\"$0\" notes --defaults \"$1\" | head -c 1 >/dev/null; "
                             "echo \"${PIPESTATUS[0]}\"",
                             cliProgram(), path("long.txt")});
    ASSERT_TRUE(bash.waitForFinished(60000));
    EXPECT_EQ(bash.readAllStandardOutput().trimmed(), "141") << "ended by SIGPIPE (128 + 13)";
    EXPECT_EQ(bash.readAllStandardError(), QByteArray()) << "and said nothing";
}

TEST_F(CliOutput, AClosedInputNamesItsReason) {
    // No file is named, so `notes` turns to standard input, which `<&-` has closed. An unreadable
    // input gives 2, where a failed output gives 1.
    const CliRun run = runShell("\"$1\" notes --defaults <&-", {cliProgram()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "ruvo-cli: cannot read standard input: Bad file descriptor\n");
}

TEST_F(CliOutput, AnEmptyCodeIsRefusedSinceItWouldLoadAsTheDefault) {
    for (const char *field : {"stressed", "unstressed"}) {
        SCOPED_TRACE(field);
        const CliRun run =
            runCli({"table", "--settings", m_dir.filePath("store"), "--set", "1", field, ""});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains("cannot be empty")) << run.err.constData();
        EXPECT_TRUE(run.out.isEmpty());
    }
    // Both refusals came before anything was created, even the folder.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("store")));
}

TEST_F(CliOutput, SequenceOpensTheDeviceStoredInTheFolderGiven) {
    // The backends stand in the same order here as in the `devices` call below, because the stored
    // number is a position in that list: 0 for trace, 1 for null.
    const QStringList play{"sequence", "--midi-backends", "trace,null", "--virtual-clock",
                           path("pattern.txt")};
    for (const char *device : {"0", "1"}) {
        SCOPED_TRACE(device);
        // A folder for each device, so the second round cannot pass on the choice of the first.
        const QString store = m_dir.filePath(QStringLiteral("store") + device);
        ASSERT_EQ(runCli({"devices", "--midi-backends", "trace,null", "--settings", store,
                          "--select", device})
                      .exitCode,
                  0);
        const CliRun run = runCli(QStringList{play.first(), "--settings", store} + play.mid(1));
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        // device 0 is the tracer, which writes every message; 1 is the null output
        EXPECT_EQ(run.out.contains("midi 90 3C"), QByteArray(device) == "0") << run.out.constData();
    }
}

TEST_F(CliOutput, FileNamesThatAreNoUtf8OpenByTheirBytes) {
    const QByteArray folder = QFile::encodeName(m_dir.path());
    // The bytes FF and FE occur nowhere in valid UTF-8, so a name decoded to text and encoded
    // again would be another name.
    const QByteArray poem = folder + "/\xff\xfe-poem.txt";
    const int fd = ::open(poem.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Four Cyrillic letters of two bytes, the apostrophe and the newline make 10.
    ASSERT_EQ(::write(fd, "ма'ма\n", 10), 10);
    ::close(fd);
    // the names are made by the shell from octal escapes, so no text conversion touches them
    const CliRun run =
        runShell("cd \"$2\" && \"$1\" notes --defaults \"$(printf '\\377\\376-poem.txt')\" &&"
                 " \"$1\" export --defaults \"$(printf '\\377\\376-poem.txt')\" -o \"$(printf "
                 "'\\375.mid')\" &&"
                 " \"$1\" table --settings \"$(printf '\\374store')\" --pause 2P >/dev/null",
                 {cliProgram(), m_dir.path()});
    // The commands are joined by `&&`, so 0 means that all three succeeded.
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.out, "1E3\n2E3\n1P\n");
    struct stat info {};
    // Octal 375 in the script is FD here, and 374 below is FC.
    EXPECT_EQ(::stat((folder + "/\xfd.mid").constData(), &info), 0);
    EXPECT_EQ(::stat((folder + "/\xfcstore/Zeda.ini").constData(), &info), 0);
}

TEST_F(CliOutput, AStoreOfThreeHundredThousandSectionsReadsInOnePass) {
    // 7.5 MB: the table's own sections among 300,000 others
    QByteArray text;
    text.reserve(8 * 1024 * 1024);
    for (int i = 0; i < 300000; ++i) {
        text += "[Section" + QByteArray::number(i) + "]\nkey=value " + QByteArray::number(i) + "\n";
        // The table's sections sit in the middle, so a reader has to get past many foreign
        // sections to find them.
        if (i == 150000)
            text += "[ZedaUd]\nText2_0=4B2\n[Pausa]\nCombo5=2P\n";
    }
    ASSERT_TRUE(writeBytes(path("Zeda.ini"), text));
    const CliRun shown = runCli({"table", "--settings", m_dir.path()});
    ASSERT_EQ(shown.exitCode, 0) << shown.err.constData();
    EXPECT_TRUE(shown.out.startsWith("а\t4B2\t")) << shown.out.left(40).constData();
    EXPECT_TRUE(shown.out.endsWith("\n2P\n"));
    // Recorded, not asserted, so a slow machine does not fail the test.
    RecordProperty("table_ms", int(shown.ms));

    const CliRun set = runCli({"table", "--settings", m_dir.path(), "--set", "1", "colour", "7"});
    ASSERT_EQ(set.exitCode, 0) << set.err.constData();
    const QByteArray after = readBytes(path("Zeda.ini"));
    // Changing one value must carry the foreign sections over, down to the last one.
    EXPECT_TRUE(after.contains("[Section299999]\nkey=value 299999\n"));
    EXPECT_TRUE(after.contains("Picture1_1=7\n"));
    RecordProperty("set_ms", int(set.ms));
}

} // namespace
} // namespace ruvo::testing
