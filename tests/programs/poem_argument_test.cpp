// `ruvo FILE`: the window program opens with the poem of FILE. What the window shows is read
// from its own screenshot (--screenshot, on the offscreen platform): a file holding the sample
// poem shows as the window that opens without one, any other poem differently.

#include "program_run.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>
#include <utility>

namespace ruvo::testing {
namespace {

class PoemArgument : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    /// The main window's screenshot of a run of `ruvo` with `args`.
    QImage windowWith(const char *name, const QStringList &args) {
        return screenshotsWith(name, args).first;
    }
    /// The screenshots of the main window and of the score window of a run of `ruvo` with
    /// `args`.
    std::pair<QImage, QImage> screenshotsWith(const char *name, const QStringList &args) {
        RunOptions options;
        options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        options.environment.insert(QStringLiteral("HOME"), m_dir.path());
        const QString shot = m_dir.filePath(QLatin1String(name));
        const RunResult run =
            runProgram(windowProgramPath(),
                       QStringList{"--settings", m_dir.filePath("settings"), "--audio", "null",
                                   "--midi-backends", "none", "--screenshot", shot} +
                           args,
                       options);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString score = shot.left(shot.size() - 4) + QStringLiteral("-score.png");
        return {QImage(shot).convertToFormat(QImage::Format_RGB32),
                QImage(score).convertToFormat(QImage::Format_RGB32)};
    }

    QTemporaryDir m_dir;
};

TEST_F(PoemArgument, OpensTheWindowWithThePoemOfTheFile) {
    const QImage plain = windowWith("plain.png", {});
    ASSERT_FALSE(plain.isNull());
    // the sample poem with LF breaks, as a Linux editor saves it
    const QString sample = repeatedFile(m_dir, "sample.txt", samplePoem().replace("\r\n", "\n"));
    EXPECT_EQ(windowWith("sample.png", {sample}), plain);
    const QString other = repeatedFile(m_dir, "other.txt", "Вот ны'не\nсбира'ется\n");
    const QImage otherShot = windowWith("other.png", {other});
    ASSERT_FALSE(otherShot.isNull());
    EXPECT_NE(otherShot, plain);
    EXPECT_EQ(otherShot.size(), plain.size());
}

// `ruvo --score FILE`: FILE's poem converted at the start (List1 filled in the main window's
// first picture) and its score shown; the sample poem's score is the one a plain run shows.
TEST_F(PoemArgument, ScoreOptionShowsTheScoreOfThePoemOfTheFile) {
    const auto [plain, plainScore] = screenshotsWith("plain.png", {});
    ASSERT_FALSE(plainScore.isNull());
    const QString sample = repeatedFile(m_dir, "sample.txt", samplePoem().replace("\r\n", "\n"));
    const auto [converted, sampleScore] = screenshotsWith("sample.png", {"--score", sample});
    EXPECT_NE(converted, plain);
    EXPECT_EQ(sampleScore, plainScore);
    const QString other = repeatedFile(m_dir, "other.txt", "Вот ны'не\nсбира'ется\n");
    const auto [otherMain, otherScore] = screenshotsWith("other.png", {"--score", other});
    ASSERT_FALSE(otherScore.isNull());
    EXPECT_NE(otherScore, plainScore);
}

} // namespace
} // namespace ruvo::testing
