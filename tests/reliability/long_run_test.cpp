// A long run: the auto-composition of the accompaniment of a 5,000-line poem, its memory
// sampled while it plays (flat after the first section), and XO_Stop (what Esc in the main
// window calls) ending it within one step.

#include "reliability_util.h"

#include "platform/trace/trace_midi_output.h"
#include "sequencer/out.h"
#include "support/fake_services.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

namespace ruvo::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kPoemLines = 5000;

/// The sample poem's lines over and over, `lines` of them, LF-terminated.
QByteArray longPoem(int lines) {
    QFile file(testData("sample_poem.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> sample;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            sample << line.trimmed();
    QByteArray poem;
    for (int i = 0; i < lines; ++i)
        poem += sample[i % sample.size()] + '\n';
    return poem;
}

/// Text5 of the poem, as ruvo-cli accompaniment leaves it.
QString writeAccompaniment(const QTemporaryDir &dir) {
    const QString poemPath = dir.filePath(QStringLiteral("poem.txt"));
    QFile poem(poemPath);
    EXPECT_TRUE(poem.open(QIODevice::WriteOnly));
    poem.write(longPoem(kPoemLines));
    poem.close();
    const QString text5Path = dir.filePath(QStringLiteral("text5.txt"));
    QProcess cli;
    cli.setStandardOutputFile(text5Path);
    cli.start(cliPath(), {"accompaniment", "--defaults", poemPath});
    EXPECT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    return text5Path;
}

/// The command's environment; in a sanitizer build freed memory is given back at once instead
/// of being held in quarantine, so that the resident memory shows what the program keeps.
QProcessEnvironment measuredEnvironment() {
    QProcessEnvironment environment = environmentWithDefaultMidi();
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + u':') +
                                                           QStringLiteral("quarantine_size_mb=0"));
    return environment;
}

struct Sample {
    double seconds;
    long kib;
};

/// Samples the resident memory of `pid` every `interval` until it ends.
std::vector<Sample> sampleUntilEnd(QProcess &process, std::chrono::milliseconds interval,
                                   std::chrono::seconds limit) {
    std::vector<Sample> samples;
    const auto start = std::chrono::steady_clock::now();
    while (process.state() != QProcess::NotRunning &&
           std::chrono::steady_clock::now() - start < limit) {
        if (const auto kib = residentKiB(process.processId()))
            samples.push_back(
                {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                 *kib});
        process.waitForFinished(static_cast<int>(interval.count()));
    }
    return samples;
}

void printSamples(const char *what, const std::vector<Sample> &samples, double every) {
    std::printf("%s: resident memory (s: KiB)", what);
    double next = 0;
    for (const Sample &sample : samples)
        if (sample.seconds >= next) {
            std::printf(" %.1f: %ld", sample.seconds, sample.kib);
            next = sample.seconds + every;
        }
    std::printf("\n");
}

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers' allocator the resident memory of this run creeps up by about 1 MiB a
// second even without quarantine; the release build stays flat to the page.
constexpr long kMarginKiB = 64 * 1024;
#else
constexpr long kMarginKiB = 2048;
#endif

/// Expects no growth after the first third of the run (the first of three sections), with a
/// margin for the allocator's own bookkeeping.
void expectFlatAfterFirstSection(const std::vector<Sample> &samples) {
    ASSERT_GE(samples.size(), 6u) << "too few samples";
    const std::size_t firstSectionEnd = samples.size() / 3;
    const long atFirstSection =
        std::max_element(samples.begin(), samples.begin() + firstSectionEnd + 1,
                         [](const Sample &a, const Sample &b) { return a.kib < b.kib; })
            ->kib;
    const long later =
        std::max_element(samples.begin() + firstSectionEnd, samples.end(),
                         [](const Sample &a, const Sample &b) { return a.kib < b.kib; })
            ->kib;
    EXPECT_LE(later, atFirstSection + kMarginKiB) << "memory grows while the sections play";
}

TEST(LongRun, AutoCompositionOfAFiveThousandLinePoemOnTheVirtualClock) {
    QTemporaryDir dir;
    const QString text5 = writeAccompaniment(dir);
    ASSERT_GT(QFileInfo(text5).size(), 1000000);
    Child cli;
    cli.process().setStandardOutputFile(QProcess::nullDevice());
    cli.process().setProcessEnvironment(measuredEnvironment());
    ASSERT_TRUE(cli.start(cliPath(), {"sequence", "--sections", "0 + 1 + 2", "--virtual-clock",
                                      "--trace", "--events", text5}));
    const std::vector<Sample> samples = sampleUntilEnd(cli.process(), 10ms, 120s);
    ASSERT_EQ(cli.process().state(), QProcess::NotRunning);
    EXPECT_EQ(cli.exitCode(), 0) << cli.err().toStdString();
    printSamples("virtual clock", samples, 0.1);
    expectFlatAfterFirstSection(samples);
}

// Some 130,000 steps of 1 ms in real time: over two minutes (scripts/reliability).
TEST(LongRun, DISABLED_AutoCompositionOfAFiveThousandLinePoemInRealTime) {
    QTemporaryDir dir;
    const QString text5 = writeAccompaniment(dir);
    Child cli;
    cli.process().setStandardOutputFile(QProcess::nullDevice());
    cli.process().setProcessEnvironment(measuredEnvironment());
    ASSERT_TRUE(cli.start(
        cliPath(), {"sequence", "--sections", "0 + 1 + 2", "--step", "0", "--trace", text5}));
    const std::vector<Sample> samples = sampleUntilEnd(cli.process(), 1000ms, 600s);
    ASSERT_EQ(cli.process().state(), QProcess::NotRunning) << "did not end within ten minutes";
    EXPECT_EQ(cli.exitCode(), 0) << cli.err().toStdString();
    printSamples("real time", samples, 1.0);
    expectFlatAfterFirstSection(samples);
}

QString readText(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

TEST(LongRun, StopEndsTheAutoCompositionOfAFiveThousandLinePoemWithinOneStep) {
    QTemporaryDir dir;
    const QString text5 = readText(writeAccompaniment(dir));
    FakeServices clock;
    std::uint32_t lastMessageAt = 0;
    QString lastLine;
    TraceLog log([&](const QString &line) {
        lastMessageAt = line.section(u' ', 0, 0).toUInt();
        lastLine = line;
    });
    TraceMidiOutput device(clock, log);
    Out xo(device, clock);
    ASSERT_EQ(xo.XO_Init(0, 0), 0);
    const int stepMs = 150; // the window's auto-composition at tempo 100
    xo.XO_Temp(stepMs);
    xo.XO_Loud(100);
    xo.XO_Load(QStringLiteral("0 + 1 + 2"), text5);
    // the stop well into the second section, inside a step's wait
    std::uint32_t stopAt = 0;
    clock.onYield = [&](const YieldPoint &at) {
        if (stopAt == 0 && at.now > 10000000) {
            stopAt = at.now;
            xo.XO_Stop();
        }
    };
    xo.XO_Play();
    ASSERT_NE(stopAt, 0u) << "the auto-composition ended before the stop";
    // at most the pending step plays after the stop
    const std::int64_t lastAfterStop = std::int64_t(lastMessageAt) - std::int64_t(stopAt);
    EXPECT_LE(lastAfterStop, stepMs + 1) << lastLine.toStdString();
    EXPECT_LE(clock.clockMs() - stopAt, static_cast<std::uint32_t>(stepMs + 1));
    std::printf("stop at %u ms; last message at %lld ms from it, XO_Play returned %u ms later "
                "(step %d ms)\n",
                stopAt, static_cast<long long>(lastAfterStop), clock.clockMs() - stopAt, stepMs);
}

} // namespace
} // namespace ruvo::testing
