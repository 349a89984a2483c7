// The exception list as a real file in a temporary settings folder.

#include "conversion/stress_exceptions.h"
#include "support/printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ruvo {
namespace {

// A file that cannot be opened reads as empty, so a comparison with non-empty contents also fails
// when the file is missing.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates, so the bytes replace the whole file. It is closed on return, so a list
// loaded next sees them.
bool writeAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// `vowels` counts vowels from 0, not letters, and runs on across hyphens: «сине-зелёный» has и, е,
// е, ё, ы, so the marks after и and ё give {0, 3}. A word without a mark is accepted too, with no
// vowels listed.
TEST(StressExceptionLine, ParsesMarkedWords) {
    const struct {
        const char16_t *line;
        const char16_t *word;
        QList<int> vowels;
    } cases[] = {
        {u"за'мок", u"замок", {0}},
        {u"  ЗА'МОК \t", u"замок", {0}},
        {u"замо'к", u"замок", {1}},
        {u"му'ка", u"мука", {0}},
        {u"си'не-зелё'ный", u"сине-зелёный", {0, 3}},
        {u"что'-то", u"что-то", {0}},
        {u"мама", u"мама", {}},
        {u"я'", u"я", {0}},
    };
    for (const auto &c : cases) {
        const auto entry = parseStressException(QString::fromUtf16(c.line));
        ASSERT_TRUE(entry) << QString::fromUtf16(c.line).toStdString();
        EXPECT_EQ(entry->word, QString::fromUtf16(c.word));
        EXPECT_EQ(entry->vowels, c.vowels) << QString::fromUtf16(c.line).toStdString();
    }
}

// A mark must directly follow a vowel and stand there once; a hyphen needs letters on both sides.
// Spaces are trimmed at the ends but refused inside, and Latin letters, digits, punctuation or the
// non-Russian ї spoil the whole line.
TEST(StressExceptionLine, RejectsWhatIsNoMarkedWord) {
    for (const char16_t *line :
         {u"", u"   ", u"з'амок", u"за''мок", u"'замок", u"zamok", u"за мок", u"-мама", u"мама-",
          u"ма--ма", u"мама1", u"їжак", u"'", u"за'мок,"}) {
        EXPECT_FALSE(parseStressException(QString::fromUtf16(line)))
            << QString::fromUtf16(line).toStdString();
    }
}

// Without a list load succeeds and sets no error. It only reads, so the missing folder must still
// be missing afterwards.
TEST(StressExceptions, MissingFileIsAnEmptyList) {
    QTemporaryDir folder;
    StressExceptions list(folder.filePath(QStringLiteral("not-yet")));
    QString error;
    EXPECT_TRUE(list.load(&error));
    EXPECT_EQ(list.size(), 0);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(QDir(folder.filePath(QStringLiteral("not-yet"))).exists());
}

TEST(StressExceptions, LoadsUtf8WithBomCrLfCommentsAndReportsBadLines) {
    QTemporaryDir folder;
    StressExceptions list(folder.path());
    ASSERT_TRUE(writeAll(list.filePath(), "\xEF\xBB\xBF# my words\r\nза'мок\r\n\r\nzamok\r\n"
                                          "  Му'ка  \r\nмама\rпо'-моему\n"));
    ASSERT_TRUE(list.load());
    EXPECT_EQ(list.size(), 4);
    ASSERT_NE(list.find(QStringLiteral("замок")), nullptr);
    EXPECT_EQ(list.find(QStringLiteral("замок"))->vowels, QList<int>{0});
    ASSERT_NE(list.find(QStringLiteral("мука")), nullptr);
    EXPECT_EQ(list.find(QStringLiteral("мука"))->vowels, QList<int>{0});
    ASSERT_NE(list.find(QStringLiteral("мама")), nullptr);
    EXPECT_TRUE(list.find(QStringLiteral("мама"))->vowels.isEmpty());
    EXPECT_NE(list.find(QStringLiteral("по-моему")), nullptr);
    EXPECT_EQ(list.find(QStringLiteral("За'мок")), nullptr); // keys are bare and lower-case
    ASSERT_EQ(list.problems().size(), 1);
    EXPECT_TRUE(list.problems().front().startsWith(QStringLiteral("line 4:")))
        << list.problems().front().toStdString();
}

TEST(StressExceptions, FileThatIsNotUtf8OrNotReadableFailsLoudly) {
    QTemporaryDir folder;
    StressExceptions list(folder.path());
    ASSERT_TRUE(writeAll(list.filePath(), "за'мок\n\xE7\xE0\xEC\xEE\xEA\n"));
    QString error;
    EXPECT_FALSE(list.load(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("UTF-8"))) << error.toStdString();
    // Loading is all or nothing: the good first line is not kept when a later one cannot be
    // decoded.
    EXPECT_EQ(list.size(), 0);

    QTemporaryDir other;
    StressExceptions folderInTheWay(other.path());
    // A folder at the list's own path exists but cannot be opened as a file. That must count as an
    // error, unlike a missing file.
    ASSERT_TRUE(QDir().mkpath(folderInTheWay.filePath()));
    error.clear();
    EXPECT_FALSE(folderInTheWay.load(&error));
    EXPECT_TRUE(error.contains(folderInTheWay.filePath())) << error.toStdString();
}

TEST(StressExceptions, AddMakesTheFolderAndFile) {
    QTemporaryDir folder;
    const QString settings = folder.filePath(QStringLiteral("deep/settings"));
    StressExceptions list(settings);
    QString error;
    ASSERT_TRUE(list.add(u"За'мок", &error)) << error.toStdString();
    EXPECT_EQ(readAll(list.filePath()), QStringLiteral("за'мок\n").toUtf8());
    ASSERT_NE(list.find(QStringLiteral("замок")), nullptr);

    // A second object reads the word back from disk, which shows that it was saved and not only
    // held in memory.
    StressExceptions again(settings);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.find(QStringLiteral("замок"))->vowels, QList<int>{0});
}

TEST(StressExceptions, AddKeepsEachWordOnceAndTheRestOfTheFile) {
    QTemporaryDir folder;
    StressExceptions list(folder.path());
    ASSERT_TRUE(writeAll(list.filePath(), "# mine\r\nза'мок\r\nzamok\r\nму'ка\r\nза'мок\r\n"));

    QString replaced;
    // «му'ка» is there with the same mark, so nothing is reported as replaced. «замо'к» then takes
    // the place of the first «за'мок» and the second one is dropped, while the new «ё'жик» goes to
    // the end. The comment and the bad line «zamok» stay, and CR LF becomes LF.
    ASSERT_TRUE(list.add(u"му'ка", nullptr, &replaced));
    EXPECT_TRUE(replaced.isEmpty());
    ASSERT_TRUE(list.add(u"замо'к", nullptr, &replaced));
    EXPECT_EQ(replaced, QStringLiteral("за'мок"));
    ASSERT_TRUE(list.add(u"ё'жик", nullptr, nullptr));
    EXPECT_EQ(QString::fromUtf8(readAll(list.filePath())),
              QStringLiteral("# mine\nзамо'к\nzamok\nму'ка\nё'жик\n"));
    EXPECT_EQ(list.find(QStringLiteral("замок"))->vowels, QList<int>{1});
}

TEST(StressExceptions, AddReReadsTheFileSoEditsMadeMeanwhileStay) {
    QTemporaryDir folder;
    StressExceptions list(folder.path());
    ASSERT_TRUE(list.add(u"за'мок"));
    ASSERT_TRUE(writeAll(list.filePath(), "за'мок\nму'ка\n")); // edited by hand meanwhile
    // When the object last wrote the file it held one word. Writing out only what it remembers
    // would lose «му'ка», so add has to read the file again first, and find then knows that word
    // as well.
    ASSERT_TRUE(list.add(u"о'рган"));
    EXPECT_EQ(QString::fromUtf8(readAll(list.filePath())),
              QStringLiteral("за'мок\nму'ка\nо'рган\n"));
    EXPECT_NE(list.find(QStringLiteral("мука")), nullptr);
}

TEST(StressExceptions, AddRefusesBadWordsAndUnwritableFolders) {
    QTemporaryDir folder;
    StressExceptions list(folder.path());
    ASSERT_TRUE(list.add(u"за'мок"));
    const QByteArray before = readAll(list.filePath());

    QString error;
    EXPECT_FALSE(list.add(u"з'амок", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("з'амок"))) << error.toStdString();
    EXPECT_EQ(readAll(list.filePath()), before);
    // without its mark a word would never be marked again, even one with ё
    for (const char16_t *unmarked : {u"замок", u"ёжик"}) {
        EXPECT_FALSE(list.add(unmarked, &error));
        EXPECT_EQ(readAll(list.filePath()), before);
    }

    // A settings "folder" that is a plain file cannot hold the list.
    const QString plainFile = folder.filePath(QStringLiteral("file"));
    ASSERT_TRUE(writeAll(plainFile, "x"));
    StressExceptions blocked(plainFile + QStringLiteral("/settings"));
    error.clear();
    EXPECT_FALSE(blocked.add(u"му'ка", &error));
    EXPECT_FALSE(error.isEmpty());
    // A failed save leaves the word out of memory too, so the list does not run ahead of its file.
    EXPECT_EQ(blocked.find(QStringLiteral("мука")), nullptr);
    EXPECT_EQ(readAll(plainFile), QByteArray("x"));

    // A file that is not UTF-8 is not overwritten by an add.
    ASSERT_TRUE(writeAll(list.filePath(), "\xE7\xE0'\xEC\xEE\xEA\n"));
    EXPECT_FALSE(list.add(u"му'ка", &error));
    EXPECT_EQ(readAll(list.filePath()), QByteArray("\xE7\xE0'\xEC\xEE\xEA\n"));
}

} // namespace
} // namespace ruvo
