// Timing of the saves of ruvo-cli, as a user meets them: reading a very large store, a save
// on its own, and how long a save waits for its turn while two other processes save in loops
// on the same file. Prints one line per measurement, with its median as a ratio of the yardstick
// run beside it: `table --defaults`, the same program started and ended without a store, so the
// ratio leaves out what the machine's speed and load add to every start.
//
//   build/bin/saving_bench [RUNS]     (default 40)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

const QString kCli = QStringLiteral(RUVO_BIN_DIR "/ruvo-cli");

/// Wall time of one ruvo-cli run, milliseconds.
double runMs(const QStringList &args) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(kCli, args);
    process.waitForFinished(-1);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

/// Prints the spread of `ms` and its median against `yardstickMs`; returns the median.
double report(const char *what, std::vector<double> ms, double yardstickMs = 0) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double part) {
        return ms[std::min(ms.size() - 1, static_cast<size_t>(part * (ms.size() - 1) + 0.5))];
    };
    std::printf("%-58s runs %3zu  min %7.1f  median %7.1f  p90 %7.1f  max %7.1f ms", what,
                ms.size(), ms.front(), at(0.5), at(0.9), ms.back());
    if (yardstickMs > 0)
        std::printf("  median %.2f x yardstick", at(0.5) / yardstickMs);
    std::printf("\n");
    std::fflush(stdout);
    return at(0.5);
}

std::vector<double> repeat(int runs, const QStringList &args) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
        ms.push_back(runMs(args));
    return ms;
}

/// A store file of 300,000 sections (7.5 MB) holding the table's values among them.
void writeLargeStore(const QString &path) {
    QByteArray text;
    text.reserve(8 << 20);
    for (int i = 0; i < 300000; ++i) {
        text += "[Section" + QByteArray::number(i).rightJustified(6, '0') + "]\nkey=v" +
                QByteArray::number(i % 1000).rightJustified(3, '0') + "\n";
        if (i == 150000)
            text += "[ZedaUd]\nText2_0=4B2\n";
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    std::printf("store of 300,000 sections: %.1f MB\n", text.size() / 1e6);
}

/// Two shell loops saving into `folder` without a pause.
struct SavingLoops {
    explicit SavingLoops(const QString &folder) {
        for (const char *row : {"0", "1"}) {
            auto *loop = new QProcess;
            // a group of its own, killed whole, so that no save outlives the folder
            loop->setChildProcessModifier([] { ::setpgid(0, 0); });
            loop->start(QStringLiteral("/bin/sh"),
                        {"-c",
                         QStringLiteral("while :; do \"$0\" table --settings \"$1\" --set %1 "
                                        "stressed 1C1 >/dev/null; done")
                             .arg(QLatin1String(row)),
                         kCli, folder});
            loop->waitForStarted();
            loops.push_back(loop);
        }
    }
    ~SavingLoops() {
        for (QProcess *loop : loops) {
            ::kill(-static_cast<pid_t>(loop->processId()), SIGKILL);
            loop->waitForFinished();
            delete loop;
        }
    }
    std::vector<QProcess *> loops;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
    QTemporaryDir dir;
    const double yardstick = report("yardstick: table --defaults (a run that reads no store)",
                                    repeat(runs, {"table", "--defaults"}));

    const QString large = dir.filePath(QStringLiteral("large"));
    QDir().mkpath(large);
    writeLargeStore(large + QStringLiteral("/Zeda.ini"));
    report("table on the store of 300,000 sections",
           repeat(std::max(5, runs / 8), {"table", "--settings", large}), yardstick);
    report(
        "table --set on it (read, change, write 7.5 MB, sync)",
        repeat(std::max(5, runs / 8), {"table", "--settings", large, "--set", "1", "colour", "7"}),
        yardstick);

    const QString small = dir.filePath(QStringLiteral("small"));
    report("table --set, nothing else saving",
           repeat(runs, {"table", "--settings", small, "--set", "2", "stressed", "1D1"}),
           yardstick);
    report("table --reset, nothing else saving",
           repeat(runs, {"table", "--settings", small, "--reset"}), yardstick);
    {
        SavingLoops loops(small);
        report("table --set beside two processes saving in loops",
               repeat(runs, {"table", "--settings", small, "--set", "2", "stressed", "1D1"}),
               yardstick);
    }
    return 0;
}
