// ruvo-cli's speed from the outside, beside programs that do less: `notes --defaults` of 10 MiB
// of verse against `iconv -f UTF-8 -t UTF-16` of the same file (reading, decoding and writing
// it), and `notes` of a one-line poem against a minimal QtCore program's start-up; the shared
// libraries each command loads. Every run's output goes to /dev/null; the best of several runs
// counts. Prints the figures and their ratios; it fails only when a program cannot run.

#include "bench/cli/timed_run.h"
#include "bench/verse_generator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const QString kCli = QStringLiteral(RUVO_BIN_DIR "/ruvo-cli");
const QString kMinimal = QStringLiteral(RUVO_BIN_DIR "/minimal_qtcore");

using ruvo::bench::timedRun;

/// A program and its arguments.
struct Run {
    QString program;
    QStringList args;
};

/// The best of `runs` runs of each of `a` and `b`, taken in turns so that both meet the same
/// load of the machine; -1 for one that failed.
std::pair<double, double> bestInTurns(int runs, const Run &a, const Run &b) {
    double bestA = 1e9;
    double bestB = 1e9;
    for (int i = 0; i < runs; ++i) {
        const double tookA = timedRun(a.program, a.args);
        const double tookB = timedRun(b.program, b.args);
        bestA = tookA < 0 || bestA < 0 ? -1 : std::min(bestA, tookA);
        bestB = tookB < 0 || bestB < 0 ? -1 : std::min(bestB, tookB);
    }
    return {bestA, bestB};
}

/// How many shared libraries the dynamic linker loads for `args` (LD_DEBUG=libs).
int loadedLibraries(const QStringList &args) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(kCli, args);
    process.waitForFinished(60000);
    return static_cast<int>(process.readAllStandardError().count("calling init:"));
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

bool report(const char *what, double ours, const char *other, double theirs) {
    if (ours < 0 || theirs < 0) {
        std::printf("%s: a program failed to run\n", what);
        return false;
    }
    std::printf("%-34s %8.1f ms   %-30s %8.1f ms   ratio %.2f\n", what, ours * 1000, other,
                theirs * 1000, ours / theirs);
    return true;
}

} // namespace

int main() {
    QTemporaryDir dir;
    // verse with the LF line breaks most files have
    const QByteArray verse =
        ruvo::bench::generateVerse(10 << 20).split(QStringLiteral("\r\n")).join(u'\n').toUtf8();
    const QString big = writeFile(dir, QStringLiteral("verse.txt"), verse);
    const QString line = writeFile(dir, QStringLiteral("line.txt"),
                                   QByteArrayLiteral("Как ны'не сбира'ется ве'щий Оле'г\n"));
    if (big.isEmpty() || line.isEmpty())
        return 1;
    std::printf("ruvo-cli from the outside (best of 3 runs for 10 MiB, of 10 for a line):\n");
    bool ok = true;
    // warm the page cache and the programs' libraries first
    timedRun(kCli, {"notes", "--defaults", big});
    timedRun(QStringLiteral("iconv"), {"-f", "UTF-8", "-t", "UTF-16", big});
    const auto [notes, iconv] =
        bestInTurns(3, {kCli, {"notes", "--defaults", big}},
                    {QStringLiteral("iconv"), {"-f", "UTF-8", "-t", "UTF-16", big}});
    ok &= report("notes --defaults, 10 MiB", notes, "iconv -f UTF-8 -t UTF-16", iconv);
    if (notes > 0)
        std::printf("  %.0f MiB/s end to end (goal: ratio at most 2)\n", 10 / notes);
    const auto [oneLine, minimal] =
        bestInTurns(10, {kCli, {"notes", "--defaults", line}}, {kMinimal, {}});
    ok &= report("notes --defaults, one line", oneLine, "minimal QtCore program", minimal);
    std::printf("  (goal: ratio at most 2)\n");
    // play runs in the full command line: the front program's libraries and its own
    std::printf("shared libraries loaded: notes %d, play --virtual-clock --trace %d\n",
                loadedLibraries({"notes", "--defaults", line}),
                loadedLibraries({"play", "--defaults", "--virtual-clock", "--trace", line}));
    return ok ? 0 : 1;
}
