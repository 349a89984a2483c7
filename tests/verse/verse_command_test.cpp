// ruvo-cli verse end to end: its JSON and text forms on the sample poem, unmarked words read by
// espeak-ng, and the inputs every command takes (files, standard input, the limit, errors).

#include "support/printers.h"
#include "support/process_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ruvo {
namespace {

using testing::ProcessRun;
using testing::runCli;

// An absolute or build-relative path set by the build through RUVO_TEST_DATA_DIR; the tests only
// read this file, so they can share it.
const QString kSamplePoem = QStringLiteral(RUVO_TEST_DATA_DIR "/sample_poem.txt");

// Gives each test a temporary folder of its own for settings and input files, so no test sees what
// another one wrote.
class VerseCommand : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no path is ever built on a
    // folder that was not created.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    // Prepending puts the arguments in reverse order: `{"--json", poem}` is run as `verse
    // --settings <folder>/settings --json poem`. `input` becomes the command's standard input,
    // empty unless given.
    ProcessRun verse(QStringList args, const QByteArray &input = {}) const {
        args.prepend(m_folder.filePath(QStringLiteral("settings")));
        args.prepend(QStringLiteral("--settings"));
        args.prepend(QStringLiteral("verse"));
        return runCli(args, input);
    }
    // The path comes back even when the file could not be opened; the command run on it then shows
    // the failure. The QFile closes on return, so the bytes are written out before the command
    // starts.
    QString writeFile(const char *name, const QByteArray &bytes) const {
        const QString path = m_folder.filePath(QLatin1String(name));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    QTemporaryDir m_folder;
};

TEST_F(VerseCommand, SamplePoemAsJsonIsOneAmphibrachStanzaOfUnequalFeet) {
    const ProcessRun result = verse({QStringLiteral("--json"), kSamplePoem});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(result.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << result.out.toStdString();
    const QJsonArray stanzas = document.object().value(u"stanzas").toArray();
    ASSERT_EQ(stanzas.size(), 1);
    const QJsonObject stanza = stanzas.at(0).toObject();
    EXPECT_EQ(stanza.value(u"metre").toString(), u"amphibrach");
    // The lines alternate four and three stresses, so no single number of feet fits the stanza:
    // the key stays, with null as its value.
    EXPECT_TRUE(stanza.value(u"feet").isNull());
    EXPECT_TRUE(stanza.contains(u"feet"));
    EXPECT_EQ(stanza.value(u"rhyme").toString(), u"abab");
    const QJsonArray lines = stanza.value(u"lines").toArray();
    ASSERT_EQ(lines.size(), 4);
    const char *clausulae[] = {"masculine", "feminine", "masculine", "feminine"};
    // One sign a syllable, plus for a stressed one. The ending gives the clausula: a final plus is
    // masculine, plus and minus feminine.
    const char *patterns[] = {"-+--+--+--+", "-+--+--+-", "-+--+--+--+", "-+--+--+-"};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject line = lines.at(i).toObject();
        EXPECT_EQ(line.value(u"clausula").toString(), QLatin1String(clausulae[i]));
        EXPECT_EQ(line.value(u"pattern").toString(), QLatin1String(patterns[i]));
    }
    const QJsonObject first = lines.at(0).toObject();
    // JSON marks stress with an apostrophe after the vowel, while the text form puts U+0301 there.
    EXPECT_EQ(first.value(u"text").toString(), u"Как ны'не сбира'ется ве'щий Оле'г");
    // Syllables are counted from 0, so these are the places of the pluses in the first pattern.
    EXPECT_EQ(first.value(u"stresses").toArray(), (QJsonArray{1, 4, 7, 10}));
}

TEST_F(VerseCommand, TextFormShowsAccentsPatternsClausulaeAndTheStanza) {
    const ProcessRun result = verse({kSamplePoem});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The whole output is compared, so tabs, the Russian names and the closing summary line are
    // all held.
    EXPECT_EQ(QString::fromUtf8(result.out),
              u"Как ны́не сбира́ется ве́щий Оле́г\t-+--+--+--+\tмужская\n"
              u"Отмсти́ть неразу́мным хаза́рам.\t-+--+--+-\tженская\n"
              u"Их ни́вы и сё́ла за бу́йный набе́г\t-+--+--+--+\tмужская\n"
              u"Обрё́к он меча́м и пожа́рам.\t-+--+--+-\tженская\n"
              u"амфибрахий, разностопный; рифма abab\n");
}

TEST_F(VerseCommand, UnmarkedStanzasFromStandardInputTakeEspeakNgsStress) {
    // A byte order mark, CRLF in the first stanza and bare CR in the second: the mark must not
    // reach the first word, and each kind of line end must split lines.
    const QByteArray poem = "\xEF\xBB\xBF"
                            "Буря мглою небо кроет,\r\n"
                            "Вихри снежные крутя;\r\n"
                            "То, как зверь, она завоет,\r\n"
                            "То заплачет, как дитя.\r\n"
                            "\r\n"
                            "Не ветер бушует над бором,\r"
                            "Не с гор побежали ручьи,\r"
                            "Мороз-воевода дозором\r"
                            "Обходит владенья свои.\r";
    const ProcessRun result = verse({QStringLiteral("-")}, poem);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList lines = QString::fromUtf8(result.out).split(u'\n');
    ASSERT_GE(lines.size(), 10) << result.out.toStdString();
    // Verse lines take places 0 to 3, the stanza's summary 4, the blank separator 5; the second
    // stanza then starts at 6.
    EXPECT_EQ(lines.at(0), u"Бу́ря мгло́ю не́бо кро́ет,\t+-+-+-+-\tженская");
    EXPECT_EQ(lines.at(4), u"хорей, 4 стопы; рифма abab");
    EXPECT_EQ(lines.at(5), u"");
    EXPECT_EQ(lines.at(10), u"амфибрахий, 3 стопы; рифма abab");
}

TEST_F(VerseCommand, BadInputsExitWithTwo) {
    // The first two bytes are a valid Cyrillic letter; 0xFF can occur nowhere in UTF-8.
    const QString invalid = writeFile("invalid.txt", "\xD0\xBC\xFF\xFE");
    const ProcessRun notUtf8 = verse({invalid});
    EXPECT_EQ(notUtf8.exitCode, 2);
    EXPECT_TRUE(notUtf8.err.contains("UTF-8")) << notUtf8.err.toStdString();
    EXPECT_TRUE(notUtf8.out.isEmpty());

    const ProcessRun missing = verse({m_folder.filePath(QStringLiteral("none.txt"))});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("none.txt")) << missing.err.toStdString();

    const ProcessRun unknownOption = verse({QStringLiteral("--xml"), kSamplePoem});
    EXPECT_EQ(unknownOption.exitCode, 2);

    // a larger file than the limit is refused by its size, before it is read
    const QString over = m_folder.filePath(QStringLiteral("over.txt"));
    QFile file(over);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte past 2^30, set by resizing, so the test writes no gigabyte of data itself.
    ASSERT_TRUE(file.resize((qint64(1) << 30) + 1));
    file.close();
    const ProcessRun tooLarge = verse({over});
    EXPECT_EQ(tooLarge.exitCode, 2);
    EXPECT_EQ(tooLarge.err,
              "ruvo-cli: " + over.toUtf8() + " is larger than 1 GiB, the limit of a text input\n");
}

TEST_F(VerseCommand, EmptyInputHasNoStanzas) {
    // No file and no "-" are named, so the blank lines reach the command as standard input. Blank
    // lines alone are a success with an empty array, not an error.
    const ProcessRun result = verse({QStringLiteral("--json")}, "\r\n\r\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "{\"stanzas\":[]}\n");
}

} // namespace
} // namespace ruvo

namespace ruvo {
namespace {

TEST(StressCommandByTheMetre, AHomographIsPlacedOneWayInOneStanzaAndTheOtherInAnother) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The fixture's helper puts `verse` first, so this test builds its own arguments for `stress`.
    const ProcessRun result = runCli({QStringLiteral("stress"), QStringLiteral("--settings"),
                                      folder.path(), QStringLiteral("-")},
                                     QStringLiteral("Над речкой старый замок виден,\n"
                                                    "Его туман укрыл седой.\n"
                                                    "\n"
                                                    "Ключом открыли мы замок,\n"
                                                    "И дверь скрипела у порога.\n")
                                         .toUtf8());
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QString marked = QString::fromUtf8(result.out);
    // Counting syllables from 0, the stresses fall on 1, 3, 5 and 7, an iamb; "замо'к" would put
    // one on 6, a weak place.
    EXPECT_TRUE(marked.startsWith(QStringLiteral("Над ре'чкой ста'рый за'мок ви'ден,\n")))
        << result.out.toStdString();
    // Here the same word starts at syllable 6, so its second vowel is the one on strong place 7,
    // and the choice turns round.
    EXPECT_TRUE(marked.contains(QStringLiteral("Ключо'м откры'ли мы' замо'к,\n")))
        << result.out.toStdString();
}

} // namespace
} // namespace ruvo
