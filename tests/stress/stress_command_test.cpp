// ruvo-cli stress end to end: marking a poem, the exception list and --add, and the errors.

#include "support/printers.h"
#include "support/process_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ruvo {
namespace {

using testing::ProcessRun;
using testing::runCli;

// Each test gets a temporary folder of its own. The `settings` folder inside it is only named, not
// made: tests that write the list by hand call mkpath first, while the --add test relies on the
// command to make it.
class StressCommand : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString settings() const { return m_folder.filePath(QStringLiteral("settings")); }
    // The prepends end up in reverse order, so stress({"--add", "за'мок"}) runs `stress --settings
    // FOLDER/settings --add за'мок` and works on the list of this test's folder.
    ProcessRun stress(QStringList args, const QByteArray &input = {}) const {
        args.prepend(settings());
        args.prepend(QStringLiteral("--settings"));
        args.prepend(QStringLiteral("stress"));
        return runCli(args, input);
    }
    QString exceptionFile() const {
        return QDir(settings()).filePath(QStringLiteral("stress-exceptions.txt"));
    }

    QTemporaryDir m_folder;
};

// The byte order mark is gone from the output and each CR LF comes out as one LF. The one-vowel
// «И» and the Latin word stay bare, while «ёлку» gets its mark on the ё.
TEST_F(StressCommand, MarksStandardInputAndPrintsLf) {
    const ProcessRun result = stress({}, "\xEF\xBB\xBFМама мыла раму.\r\nИ ёлку, hello!\r\n");
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(result.out),
              QStringLiteral("Ма'ма мы'ла ра'му.\nИ ё'лку, hello!\n"));
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
}

// A lone CR also ends a line and comes out as LF. The input has no line end after its last word,
// and none is added.
TEST_F(StressCommand, MarksAFileLeavingMarkedWordsAlone) {
    const QString poem = m_folder.filePath(QStringLiteral("poem.txt"));
    QFile file(poem);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("замо'к на дороге\rмолоко").toUtf8());
    file.close();
    const ProcessRun result = stress({poem});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(result.out), QStringLiteral("замо'к на доро'ге\nмолоко'"));
}

TEST_F(StressCommand, AddedWordsWinOverTheDictionary) {
    const ProcessRun before = stress({}, QStringLiteral("Замок").toUtf8());
    ASSERT_EQ(before.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(before.out), QStringLiteral("Замо'к"));

    // The list stores the word in lower case, as «за'мок». The run after it must still find the
    // word for a capitalised «Замок» and keep the capital.
    const ProcessRun added = stress({QStringLiteral("--add"), QStringLiteral("За'мок")});
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    QFile file(exceptionFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("за'мок\n"));
    file.close();

    const ProcessRun after = stress({}, QStringLiteral("Замок и замок").toUtf8());
    EXPECT_EQ(QString::fromUtf8(after.out), QStringLiteral("За'мок и за'мок"));

    // Adding a listed word with a different mark succeeds, says so on the error stream and leaves
    // one line in the file, not two.
    const ProcessRun again = stress({QStringLiteral("--add"), QStringLiteral("замо'к")});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains("replaces")) << again.err.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("замо'к\n"));
}

TEST_F(StressCommand, BadLinesOfTheListAreReportedAndSkipped) {
    ASSERT_TRUE(QDir().mkpath(settings()));
    QFile file(exceptionFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("zamok\nмо'локо\n").toUtf8());
    file.close();
    // The Latin first line is reported by its number but does not fail the run: the second line
    // still counts and puts the mark on the first vowel.
    const ProcessRun result = stress({}, QStringLiteral("молоко").toUtf8());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(result.out), QStringLiteral("мо'локо"));
    EXPECT_TRUE(result.err.contains("line 1")) << result.err.toStdString();
}

// Wrong usage and bad input both give exit code 2, an empty standard output and a message that
// names the culprit.
TEST_F(StressCommand, Errors) {
    const struct {
        const char *name;
        QStringList args;
        QByteArray input;
        int exitCode;
        const char *message;
    } cases[] = {
        {"word without its vowel marked right",
         {QStringLiteral("--add"), QStringLiteral("з'амок")},
         {},
         2,
         "з'амок"},
        {"Latin word", {QStringLiteral("--add"), QStringLiteral("castle'")}, {}, 2, "castle'"},
        // it would never be marked again
        {"word without a mark", {QStringLiteral("--add"), QStringLiteral("замок")}, {}, 2, "замок"},
        {"add with a file",
         {QStringLiteral("--add"), QStringLiteral("за'мок"), QStringLiteral("poem.txt")},
         {},
         2,
         "FILE"},
        {"unknown option", {QStringLiteral("--frobnicate")}, {}, 2, "frobnicate"},
        {"missing file", {m_folder.filePath(QStringLiteral("none.txt"))}, {}, 2, "none.txt"},
        {"invalid UTF-8", {}, QByteArray("\xD0\xBC\xFF\n"), 2, "UTF-8"},
        {"two files", {QStringLiteral("a"), QStringLiteral("b")}, {}, 2, "unexpected"},
    };
    for (const auto &c : cases) {
        const ProcessRun result = stress(c.args, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_TRUE(result.out.isEmpty()) << c.name;
        EXPECT_TRUE(result.err.contains(c.message)) << c.name << ": " << result.err.toStdString();
    }
    // The cases share one settings folder, so this one check covers every refused --add: none may
    // have created the list.
    EXPECT_FALSE(QFile::exists(exceptionFile()));
}

TEST_F(StressCommand, ListThatCannotBeWrittenFails) {
    const QString plainFile = m_folder.filePath(QStringLiteral("plain"));
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // runCli is called directly because the helper would pass the fixture's own settings folder.
    // No folder can be made below a plain file, so saving fails with exit code 1, not the 2 of bad
    // input.
    const ProcessRun result =
        runCli({QStringLiteral("stress"), QStringLiteral("--settings"), plainFile + "/sub",
                QStringLiteral("--add"), QStringLiteral("за'мок")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains(plainFile.toUtf8())) << result.err.toStdString();

    QFile notUtf8(exceptionFile());
    ASSERT_TRUE(QDir().mkpath(settings()));
    ASSERT_TRUE(notUtf8.open(QIODevice::WriteOnly));
    notUtf8.write("\xE7\xE0\xEC\xEE\xEA\n");
    notUtf8.close();
    // «мама» is not in the list, yet the run stops without output: a list that cannot be decoded
    // is an error, not a reason to mark without it.
    const ProcessRun marking = stress({}, QStringLiteral("мама").toUtf8());
    EXPECT_EQ(marking.exitCode, 2);
    EXPECT_TRUE(marking.out.isEmpty());
    EXPECT_TRUE(marking.err.contains("UTF-8")) << marking.err.toStdString();
}

} // namespace
} // namespace ruvo
