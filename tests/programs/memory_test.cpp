// Memory running out in the real ruvo-cli, under an address-space limit as `ulimit -v` sets
// it: every command says what it was doing and exits with 1, none aborts.

#include "program_run.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

constexpr qint64 kMiB = qint64(1) << 20;

/// Every command that reads a text, with FILE for its input.
const QStringList kCommands[] = {
    {"notes", "--defaults", "FILE"},
    {"play", "--defaults", "--virtual-clock", "--trace", "FILE"},
    {"accompaniment", "--defaults", "FILE"},
    {"export", "--defaults", "FILE", "-o", "OUT.mid"},
    {"export", "--defaults", "--accompaniment", "FILE", "-o", "OUT.wav"},
    {"sequence", "--virtual-clock", "--trace", "FILE"},
    {"stress", "--settings", "DIR", "FILE"},
};

QStringList withPaths(const QStringList &args, const QTemporaryDir &dir, const QString &file) {
    QStringList filled;
    for (const QString &arg : args) {
        if (arg == u"FILE")
            filled << file;
        else if (arg == u"DIR")
            filled << dir.path();
        else if (arg.startsWith(u"OUT"))
            filled << dir.filePath(arg);
        else
            filled << arg;
    }
    return filled;
}

class UnderAMemoryLimit : public ::testing::Test {
protected:
    void SetUp() override {
        if (kSanitized)
            GTEST_SKIP() << "the sanitizers' shadow memory exceeds any address-space limit";
        ASSERT_TRUE(m_dir.isValid());
    }

    RunResult runLimited(const QStringList &command, const QString &file, qint64 limit) {
        RunOptions options;
        options.addressSpaceLimit = limit;
        return runCli(withPaths(command, m_dir, file), options);
    }

    QTemporaryDir m_dir;
};

TEST_F(UnderAMemoryLimit, ReadingALargeInputIsReported) {
    // 64 MiB of verse under a limit of 120 MiB, of which the program's libraries take most
    const QByteArray poem = samplePoem();
    const QString file =
        repeatedFile(m_dir, "poem.txt", poem, static_cast<int>(64 * kMiB / poem.size()));
    for (const QStringList &command : kCommands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const RunResult run = runLimited(command, file, 120 * kMiB);
        EXPECT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "ruvo-cli: out of memory reading " + file.toUtf8() + "\n");
    }
}

TEST_F(UnderAMemoryLimit, CompressedScoreIsZippedAsItIsWritten) {
    // a 2 MB poem's score is about 110 MB of MusicXML, which fits 250 MiB only when it is
    // never held whole; the archive holds the same score as the plain export
    const QByteArray poem = samplePoem();
    const QString file =
        repeatedFile(m_dir, "poem.txt", poem, static_cast<int>(2000000 / poem.size()));
    const RunResult run =
        runLimited({"export", "--defaults", "FILE", "-o", "OUT.mxl"}, file, 250 * kMiB);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(runCli({"export", "--defaults", file, "-o", m_dir.filePath("OUT.musicxml")}).exitCode,
              0);
    QProcess unzip;
    unzip.setStandardOutputFile(m_dir.filePath("unzipped.musicxml"));
    unzip.start(QStringLiteral("unzip"), {"-p", m_dir.filePath("OUT.mxl"), "score.musicxml"});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    QFile plain(m_dir.filePath("OUT.musicxml"));
    QFile unzipped(m_dir.filePath("unzipped.musicxml"));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly) && unzipped.open(QIODevice::ReadOnly));
    EXPECT_GT(plain.size(), 100 * 1000 * 1000);
    EXPECT_TRUE(plain.readAll() == unzipped.readAll());
}

TEST_F(UnderAMemoryLimit, EveryLaterStepReportsItToo) {
    // a poem of 1 MB: at these limits the conversion, the run or the writing of the result
    // runs out, or the command has enough; it never aborts
    const QByteArray poem = samplePoem();
    const QString file =
        repeatedFile(m_dir, "poem.txt", poem, static_cast<int>(1000000 / poem.size()));
    int outOfMemory = 0;
    for (const qint64 limit : {80 * kMiB, 95 * kMiB, 130 * kMiB}) {
        for (const QStringList &command : kCommands) {
            // the WAV of this poem's auto-composition fits in these limits now, and renders
            // hours of sound: the reading test above covers it
            if (command.contains(QStringLiteral("OUT.wav")))
                continue;
            // espeak-ng asserts (an abort) when it cannot start its own thread, which these
            // limits can refuse: a known limit of the library, left out here
            if (command.first() == u"stress")
                continue;
            SCOPED_TRACE(command.join(u' ').toStdString() + " under " +
                         std::to_string(limit / kMiB) + " MiB");
            const RunResult run = runLimited(command, file, limit);
            EXPECT_FALSE(run.crashed) << run.err.toStdString();
            EXPECT_FALSE(run.err.contains("terminate called")) << run.err.toStdString();
            if (run.exitCode == 0)
                continue;
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.startsWith("ruvo-cli: ") && run.err.contains("out of memory"))
                << run.err.toStdString();
            ++outOfMemory;
        }
    }
    EXPECT_GT(outOfMemory, 0) << "no limit was low enough to be a test";
}

} // namespace
} // namespace ruvo::testing
