// A poem read from a text file on disk: UTF-8 first, Windows-1251 where the bytes are no UTF-8
// but read as its text, else refused with the offset of the first byte that is not UTF-8.

#include "conversion/poem_file.h"
#include "files/problem_text.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ruvo;

namespace {

QString written(const QTemporaryDir &dir, const char *name, const QByteArray &bytes) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(PoemFile, ReadsUtf8AndWindows1251AndRefusesAnythingElse) {
    QTemporaryDir dir;
    // "Как ны'не" in each encoding
    const QByteArray utf8 = QStringLiteral("Как ны'не\nсбира'ется").toUtf8();
    const QByteArray cp1251(
        "\xCA\xE0\xEA \xED\xFB'\xED\xE5\r\n\xF1\xE1\xE8\xF0\xE0'\xE5\xF2\xF1\xFF");
    const QString poem = QStringLiteral("Как ны'не\r\nсбира'ется");
    const struct {
        const char *name;
        QByteArray bytes;
        bool ok;
        bool windows1251;
        const char *error; ///< part of the error
    } cases[] = {
        {"utf8.txt", utf8, true, false, ""},
        {"bom.txt", "\xEF\xBB\xBF" + utf8, true, false, ""},
        {"cp1251.txt", cp1251, true, true, ""},
        // 0x98 is no character of Windows-1251
        {"undefined.txt", cp1251 + "\x98", false, false, "is not valid UTF-8 (byte offset 0)"},
        // a binary file: its NUL bytes are no text in either encoding
        {"binary.bin",
         QByteArray("\x7F"
                    "ELF\x02\x01\x01\x00\x00\xC8",
                    10),
         false, false, "is not valid UTF-8 (byte offset 9), nor Windows-1251 text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = written(dir, c.name, c.bytes);
        const PoemFileReading reading = readPoemFile(path);
        const QString error = files::englishText(reading.error);
        EXPECT_EQ(reading.ok, c.ok) << error.toStdString();
        EXPECT_EQ(reading.windows1251, c.windows1251);
        if (c.ok)
            EXPECT_EQ(reading.text, poem);
        else
            EXPECT_TRUE(error.startsWith(path + u' ') && error.contains(c.error))
                << error.toStdString();
    }
}

TEST(PoemFile, RefusesWhatIsNoRegularFileOrPassesTheLimitWithoutReadingIt) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const PoemFileReading fromFifo = readPoemFile(fifo); // would block if it were opened
    EXPECT_FALSE(fromFifo.ok);
    EXPECT_TRUE(files::englishText(fromFifo.error).contains(u"not a regular file"))
        << files::englishText(fromFifo.error).toStdString();

    const PoemFileReading missing = readPoemFile(dir.filePath(QStringLiteral("missing.txt")));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(files::englishText(missing.error).contains(u"No such file or directory"));

    const QString large = written(dir, "large.txt", QByteArray(2048, 'a'));
    const PoemFileReading tooLarge = readPoemFile(large, 1024);
    EXPECT_FALSE(tooLarge.ok);
    EXPECT_EQ(files::englishText(tooLarge.error),
              large + QStringLiteral(" is larger than 1024 bytes, the limit of a "
                                     "text input"));
    EXPECT_TRUE(readPoemFile(large, 2048).ok);
}

TEST(PoemFile, IsSavedAsUtf8WithCrLfBreaks) {
    EXPECT_EQ(poemFileBytes(QStringLiteral("Как\nны'не\u2029сбира'ется")),
              QStringLiteral("Как\r\nны'не\r\nсбира'ется").toUtf8());
}
