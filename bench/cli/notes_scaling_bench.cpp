// How `ruvo-cli notes --defaults` scales with its input: the time of 10, 40 and 100 MiB of the
// generated verse (LF line breaks; the smaller files are the start of the largest, cut after a
// line), less the start-up that a one-line poem takes, per MiB, and the time per byte of each
// size as a ratio of the 10 MiB run's. Linear work keeps the ratio at 1 whatever the machine;
// work that grows with the square of the input makes it 4 at 40 MiB and 10 at 100 MiB. Beside
// it, as the yardstick, `iconv -f UTF-8 -t UTF-16` of the same files, a linear pass whose own
// ratio shows what the machine adds at the larger sizes (page cache, memory bandwidth, load).
// The programs run in turns, output to /dev/null; the best of RUNS runs of each counts.
//
//   build/bin/notes_scaling_bench [RUNS]     (default 10)

#include "bench/cli/timed_run.h"
#include "bench/verse_generator.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

namespace {

const QString kCli = QStringLiteral(RUVO_BIN_DIR "/ruvo-cli");

using ruvo::bench::timedRun;

struct Input {
    const char *label;
    double mebibytes; ///< 0 for the one-line poem
    QString path;
};

/// The best time of notes and of iconv for one input.
struct Best {
    double notes = 1e9;
    double iconv = 1e9;
};

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// The first `size` bytes of `text` and the rest of their last line.
QByteArray firstLines(const QByteArray &text, qsizetype size) {
    const qsizetype end = text.indexOf('\n', size);
    return end < 0 ? text : text.left(end + 1);
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    const QByteArray verse =
        ruvo::bench::generateVerse(100 << 20).split(QStringLiteral("\r\n")).join(u'\n').toUtf8();
    std::vector<Input> inputs = {{"one line", 0, dir.filePath(QStringLiteral("line.txt"))},
                                 {"10 MiB", 10, dir.filePath(QStringLiteral("10.txt"))},
                                 {"40 MiB", 40, dir.filePath(QStringLiteral("40.txt"))},
                                 {"100 MiB", 100, dir.filePath(QStringLiteral("100.txt"))}};
    for (Input &input : inputs) {
        const QByteArray bytes =
            input.mebibytes == 0
                ? QByteArrayLiteral("Как ны'не сбира'ется ве'щий Оле'г\n")
                : firstLines(verse, static_cast<qsizetype>(input.mebibytes * (1 << 20)));
        if (!writeFile(input.path, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(input.path));
            return 1;
        }
        if (input.mebibytes > 0)
            input.mebibytes = bytes.size() / double(1 << 20);
    }

    std::vector<Best> best(inputs.size());
    const QString iconv = QStringLiteral("iconv");
    // the page cache and the programs' libraries warm first
    for (const Input &input : inputs) {
        timedRun(kCli, {"notes", "--defaults", input.path});
        timedRun(iconv, {"-f", "UTF-8", "-t", "UTF-16", input.path});
    }
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const double notes = timedRun(kCli, {"notes", "--defaults", inputs[i].path});
            const double other = timedRun(iconv, {"-f", "UTF-8", "-t", "UTF-16", inputs[i].path});
            if (notes < 0 || other < 0) {
                std::printf("%s: a program failed to run\n", inputs[i].label);
                return 1;
            }
            best[i].notes = std::min(best[i].notes, notes);
            best[i].iconv = std::min(best[i].iconv, other);
        }
    }

    std::printf("notes --defaults by input size (best of %d, less the one-line start-up)\n", runs);
    std::printf("%-9s %10s %13s %13s %10s %13s %13s\n", "input", "notes", "per MiB", "ratio to 10",
                "iconv", "per MiB", "ratio to 10");
    const Best &start = best[0];
    std::printf("%-9s %7.1f ms %13s %13s %7.1f ms\n", inputs[0].label, start.notes * 1000, "", "",
                start.iconv * 1000);
    double notesPerMiBAt10 = 0;
    double iconvPerMiBAt10 = 0;
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        const double notesPerMiB = (best[i].notes - start.notes) / inputs[i].mebibytes;
        const double iconvPerMiB = (best[i].iconv - start.iconv) / inputs[i].mebibytes;
        if (i == 1) {
            notesPerMiBAt10 = notesPerMiB;
            iconvPerMiBAt10 = iconvPerMiB;
        }
        std::printf("%-9s %7.1f ms %10.3f ms %13.2f %7.1f ms %10.3f ms %13.2f\n", inputs[i].label,
                    best[i].notes * 1000, notesPerMiB * 1000, notesPerMiB / notesPerMiBAt10,
                    best[i].iconv * 1000, iconvPerMiB * 1000, iconvPerMiB / iconvPerMiBAt10);
    }
    const std::size_t last = inputs.size() - 1;
    const double notesRatio =
        (best[last].notes - start.notes) / inputs[last].mebibytes / notesPerMiBAt10;
    const double iconvRatio =
        (best[last].iconv - start.iconv) / inputs[last].mebibytes / iconvPerMiBAt10;
    std::printf("time per byte at 100 MiB as a ratio of 10 MiB's: notes %.2f, iconv %.2f; "
                "notes against iconv %.2f (linear: 1, quadratic: 10)\n",
                notesRatio, iconvRatio, notesRatio / iconvRatio);
    return 0;
}
