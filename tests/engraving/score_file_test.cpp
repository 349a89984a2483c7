// ruvo-cli export -o OUT.pdf and OUT.svg, read back by real readers: pdftotext finds the title
// and every syllable (in the order they are written, -raw: its own reading order takes the
// syllables for columns), pdffonts shows every font embedded, the pages hold whole systems, and
// rsvg-convert opens the SVG without a word on stderr.

#include "engraving/engraved_score.h"
#include "engraving/score_pages.h"
#include "engraving_fixture.h"
#include "support/process_run.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

// exitCode stays -1 unless the tool ran to a normal end, so a check against 0 also fails for a
// tool that is not installed, hangs or crashes.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QByteArray err;
};

ToolRun runTool(const QString &program, const QStringList &args) {
    QProcess process;
    process.start(program, args);
    ToolRun run;
    // False both when the program could not be started and when it is still running after a
    // minute. The caller then gets the untouched defaults, and QProcess kills a leftover process
    // as it is destroyed.
    if (!process.waitForFinished(60000))
        return run;
    // After a crash exitCode() means nothing, so the exit status is asked first.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = process.readAllStandardError();
    return run;
}

/// The words of `text` in order, each found after the one before it; the first one missing.
QString firstMissing(const QString &text, const QStringList &words) {
    qsizetype from = 0;
    for (const QString &word : words) {
        const qsizetype at = text.indexOf(word, from);
        if (at < 0)
            return word;
        // The search goes on behind the match, so a repeated word must occur as often as it is
        // listed: for "la lu" and the words la, la, the second search starts at 2, finds nothing
        // and returns "la".
        from = at + word.size();
    }
    // An empty string means that nothing is missing; an empty word cannot be confused with it,
    // since indexOf finds one wherever the search stands.
    return {};
}

class ScorePictureExport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Exports with --defaults, so that the file can be compared with what scoreOfPoem reads at the
    // default settings. A failed export is recorded with EXPECT, because ASSERT cannot be used in
    // a function that returns a value; the path comes back either way.
    QString exportPoem(const QString &poem, const QString &name, const QStringList &options = {}) {
        const QString out = m_dir.filePath(name);
        const ProcessRun run =
            runCli(QStringList{"export", "--defaults"} + options + QStringList{poem, "-o", out});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return out;
    }
    QString dataFile(const QString &name) const {
        return QStringLiteral(RUVO_TEST_DATA_DIR "/") + name;
    }

    // Each test has a fixture, and so a directory, of its own, deleted with all its files when the
    // test ends.
    QTemporaryDir m_dir;
};

TEST_F(ScorePictureExport, APdfHoldsTheTitleAndEverySyllableAsTextInEmbeddedFonts) {
    for (const QString poem : {"sample_poem.txt", "parus.txt"}) {
        SCOPED_TRACE(poem.toStdString());
        const Score score = scoreOfPoem(poem);
        // The second poem's export goes to the same path and replaces the first one's.
        const QString pdf = exportPoem(dataFile(poem), QStringLiteral("score.pdf"));
        const ToolRun text = runTool(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
        EXPECT_TRUE(text.out.startsWith(score.title)) << text.out.left(80).toStdString();
        EXPECT_EQ(firstMissing(text.out, sungSyllables(score)), QString());
        const ToolRun fonts = runTool(QStringLiteral("pdffonts"), {pdf});
        ASSERT_EQ(fonts.exitCode, 0);
        // The first two lines of pdffonts are the column headings and a rule of dashes.
        const QStringList rows = fonts.out.split(u'\n', Qt::SkipEmptyParts).mid(2);
        ASSERT_FALSE(rows.isEmpty());
        for (const QString &row : rows) {
            // name, type (one or two words), encoding, emb, sub, uni, object, generation
            const QStringList columns = row.split(u' ', Qt::SkipEmptyParts);
            ASSERT_GE(columns.size(), 7);
            // Counted from the right, because the type's one or two words shift the columns on the
            // left: "F CID TrueType Identity-H yes yes yes 12 0" has 9 columns and emb at index 4,
            // with a one-word type 8 columns and emb at 3.
            EXPECT_EQ(columns[columns.size() - 5], u"yes") << row.toStdString();
        }
    }
}

TEST_F(ScorePictureExport, ALongPoemsPagesEachHoldWholeSystems) {
    QString poem;
    QFile parus(dataFile(QStringLiteral("parus.txt")));
    ASSERT_TRUE(parus.open(QIODevice::ReadOnly));
    const QString stanza = QString::fromUtf8(parus.readAll());
    for (int i = 0; i < 8; ++i)
        poem += stanza + u'\n';
    const QString poemFile = m_dir.filePath(QStringLiteral("long.txt"));
    QFile file(poemFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(poem.toUtf8());
    // Flushes the text to disk before ruvo-cli, another process, reads it.
    file.close();
    const QString pdf = exportPoem(poemFile, QStringLiteral("long.pdf"));

    // the pages as the engraving breaks them, between two systems
    const PageSetup setup;
    EngraveOptions options;
    // The line width decides where systems break, so it has to come from the same page setup as
    // the height below.
    options.lineWidth = setup.lineWidth();
    const Score score = scoreOfPoem(poemFile);
    const EngravedScore engraved = engrave(score, options);
    const qreal height =
        setup.size.rect(QPageSize::Point).height() - setup.margins.top() - setup.margins.bottom();
    const std::vector<ScorePage> pages = scorePages(engraved, height);
    // More than two pages, so that at least one is neither the first nor the last.
    ASSERT_GT(pages.size(), 2U);

    const ToolRun info = runTool(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpression pagesLine(QStringLiteral("Pages:\\s+(\\d+)"));
    // Without a "Pages:" line the capture is empty and toInt gives 0, which fails here too.
    ASSERT_EQ(pagesLine.match(info.out).captured(1).toInt(), static_cast<int>(pages.size()));
    const auto syllablesOf = [&](std::size_t system) {
        QStringList syllables;
        for (const ScoreNote &note : score.systems[system].notes)
            if (!note.syllable.text.isEmpty())
                syllables << note.syllable.text;
        return syllables;
    };
    for (std::size_t page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(page);
        // The poppler tools count pages from 1; the same number as -f and -l picks out one page.
        const QString number = QString::number(page + 1);
        const QString text = runTool(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-raw"), QStringLiteral("-f"), number,
                                      QStringLiteral("-l"), number, pdf, QStringLiteral("-")})
                                 .out;
        const QStringList words =
            text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        ASSERT_FALSE(words.isEmpty());
        // the page's lyrics are its systems' whole, from the first syllable of its first
        // system to the last of its last
        QStringList expected;
        for (std::size_t system = pages[page].firstSystem; system < pages[page].endSystem; ++system)
            expected += syllablesOf(system);
        EXPECT_EQ(firstMissing(text, expected), QString());
        // The first page opens with the title, so its first word is not a syllable.
        if (page > 0) {
            EXPECT_EQ(words.first(), expected.first());
        }
        // firstMissing overlooks extra text; comparing the ends as whole words catches a syllable
        // that strayed in from a neighbouring page's system.
        EXPECT_EQ(words.last(), expected.last());
    }
}

TEST_F(ScorePictureExport, AnSvgOpensInRsvgConvertWithoutAWarning) {
    const QString svg = exportPoem(dataFile(QStringLiteral("parus.txt")), QStringLiteral("p.svg"));
    const QString png = m_dir.filePath(QStringLiteral("p.png"));
    const ToolRun run = runTool(QStringLiteral("rsvg-convert"), {svg, QStringLiteral("-o"), png});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    int dark = 0;
    // Every second pixel each way, a quarter of the picture. Transparent pixels can have a grey
    // value of 0, so alpha is tested as well, or an empty background would count as dark.
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            dark += qAlpha(picture.pixel(x, y)) > 128 && qGray(picture.pixel(x, y)) < 100;
    EXPECT_GT(dark, 500) << "staves, notes and lyrics drawn";
}

// The first case has an accepted extension but an option a score cannot hold, the second an
// unknown extension. Both end with exit code 2 and leave no file behind.
TEST_F(ScorePictureExport, TheAutoCompositionAndUnknownNamesAreRefusedAsForTheOtherScores) {
    const struct {
        QStringList options;
        QString out, message;
    } cases[] = {
        {{"--accompaniment"}, "a.pdf", "a score (MusicXML, PDF, SVG) holds the melody"},
        {{}, "a.eps", ".musicxml, .mxl, .pdf or .svg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.out.toStdString());
        const ProcessRun run = runCli(
            QStringList{"export", "--defaults"} + c.options +
            QStringList{dataFile(QStringLiteral("sample_poem.txt")), "-o", m_dir.filePath(c.out)});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(QString::fromUtf8(run.err).contains(c.message)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(m_dir.filePath(c.out)));
    }
}

TEST_F(ScorePictureExport, WithoutTheEngravingModuleTheSaveSaysWhyAndWritesNothing) {
    // the two programs where they are installed relative to each other, and no module
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    const QString libexec = m_dir.filePath(QStringLiteral("libexec/ruvo"));
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(libexec));
    // QFile::copy keeps the permissions, so the copies can be executed.
    ASSERT_TRUE(QFile::copy(QStringLiteral(RUVO_BIN_DIR "/ruvo-cli"), bin + "/ruvo-cli"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RUVO_BIN_DIR "/../libexec/ruvo/ruvo-cli-full"),
                            libexec + "/ruvo-cli-full"));
    const QString out = m_dir.filePath(QStringLiteral("s.pdf"));
    // Started by its path in the temporary directory, since it is this copy that has to look for
    // the module and miss it.
    QProcess cli;
    cli.start(bin + "/ruvo-cli",
              {QStringLiteral("export"), QStringLiteral("--defaults"),
               dataFile(QStringLiteral("sample_poem.txt")), QStringLiteral("-o"), out});
    ASSERT_TRUE(cli.waitForFinished(60000));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    // 1, not the 2 of a refused command line: the request was valid, but the save failed.
    EXPECT_EQ(cli.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("cannot load")) &&
                err.contains(QStringLiteral("ruvo-engraving.so")) && err.contains(out))
        << err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
} // namespace ruvo::testing
