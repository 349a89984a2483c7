// Memory of ruvo-cli per size of its input: the maximum resident set size that /usr/bin/time -v
// reports for notes, export (MIDI and WAV files, speaker and MIDI mode, the melody and the
// auto-composition) and accompaniment, on generated verse as one line and as lines, with the
// wall time of every run.
//
//   export_memory_bench [--cli PATH] [--sizes MB,MB...] [--wav-kb KB] [--midi-wav-kb KB]
//                       [--jobs N] [--poems DIR]
//
// --poems keeps the generated poems in DIR (else a temporary folder); --jobs runs that many
// commands at a time (default 4), each measured on its own.
//
// The goal: export and accompaniment need at most 8 times their input. A run with a one-line
// poem gives what a command needs whatever its input (the program, its libraries, the
// synthesizer's sound font); "above" is the peak less that, per byte of input. A WAV export
// writes about 10,000 bytes of sound for every byte of poem, so the WAV runs take smaller
// poems (a 100 KB poem is a 1.2 GB file).

#include "bench/verse_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

struct Options {
    QString cli;
    std::vector<int> sizesMb{5, 50};
    int wavKb = 100;
    int midiWavKb = 50;
    int jobs = 4;
    QString poems; ///< where the poems are kept; empty: a temporary folder
};

struct Command {
    QString name;     ///< as the table shows it
    QStringList args; ///< before the poem; "OUT" is replaced by an output path
    bool wav = false; ///< the WAV runs take the smaller poems
    bool midiWav = false;
};

const std::vector<Command> kCommands = {
    {"notes", {"notes", "--defaults"}},
    {"export -o x.mid", {"export", "--defaults", "-o", "OUT.mid"}},
    {"export --midi -o x.mid", {"export", "--defaults", "--midi", "-o", "OUT.mid"}},
    {"export --accompaniment -o x.mid",
     {"export", "--defaults", "--accompaniment", "-o", "OUT.mid"}},
    {"accompaniment", {"accompaniment", "--defaults"}},
    {"export -o x.wav", {"export", "--defaults", "-o", "OUT.wav"}, true},
    {"export --midi -o x.wav", {"export", "--defaults", "--midi", "-o", "OUT.wav"}, true, true},
};

struct Poem {
    QString label; ///< "5 MB, one line", ...
    QString path;
    qint64 bytes = 0;
};

struct Run {
    const Command *command = nullptr;
    const Poem *poem = nullptr;
    QString output;
    QProcess *process = nullptr;
    qint64 peakKb = -1;
    double seconds = 0;
    int exitCode = -1;
};

Poem writePoem(const QDir &dir, const QString &name, const QString &label, const QString &text) {
    Poem poem{label, dir.filePath(name)};
    QFile file(poem.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(poem.path));
        std::exit(1);
    }
    poem.bytes = file.size();
    return poem;
}

/// Generated verse of `bytes` as lines, and the same words as one line.
std::vector<Poem> poemsOf(const QDir &dir, qint64 bytes, const QString &size) {
    const QString lines = ruvo::bench::generateVerse(bytes);
    QString oneLine = lines;
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    oneLine.append(u'\n');
    return {writePoem(dir, size + "-single.txt", size + ", one line", oneLine),
            writePoem(dir, size + "-multi.txt", size + ", lines", lines)};
}

void start(Run &run, const Options &options, const QDir &dir, int index) {
    QStringList args{QStringLiteral("-v"), options.cli};
    for (const QString &arg : run.command->args) {
        if (arg.startsWith(u"OUT")) {
            run.output = dir.filePath(QStringLiteral("out%1%2").arg(index).arg(arg.mid(3)));
            args << run.output;
        } else {
            args << arg;
        }
    }
    args << run.poem->path;
    run.process = new QProcess;
    run.process->setStandardOutputFile(QProcess::nullDevice());
    run.process->start(QStringLiteral("/usr/bin/time"), args);
}

void finish(Run &run) {
    run.process->waitForFinished(-1);
    run.exitCode = run.process->exitCode();
    const QString report = QString::fromUtf8(run.process->readAllStandardError());
    const auto match =
        QRegularExpression(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"))
            .match(report);
    if (match.hasMatch())
        run.peakKb = match.captured(1).toLongLong();
    // h:mm:ss or m:ss.ss, as the run itself took: runs that end while another is awaited wait
    const auto elapsed =
        QRegularExpression(QStringLiteral("Elapsed \\(wall clock\\) time.*\\): ([0-9:.]+)"))
            .match(report);
    if (elapsed.hasMatch()) {
        run.seconds = 0;
        for (const QString &part : elapsed.captured(1).split(u':'))
            run.seconds = run.seconds * 60 + part.toDouble();
    }
    if (run.exitCode != 0)
        std::fprintf(stderr, "%s on %s failed:\n%s\n", qPrintable(run.command->name),
                     qPrintable(run.poem->label), qPrintable(report.left(2000)));
    delete run.process;
    run.process = nullptr;
    if (!run.output.isEmpty())
        QFile::remove(run.output); // a WAV file of a long poem takes gigabytes
}

/// Runs every run, `jobs` at a time: each process has a peak of its own.
void runAll(std::vector<Run> &runs, const Options &options, const QDir &dir) {
    std::size_t next = 0;
    std::vector<Run *> running;
    while (next < runs.size() || !running.empty()) {
        while (next < runs.size() && static_cast<int>(running.size()) < options.jobs) {
            start(runs[next], options, dir, static_cast<int>(next));
            running.push_back(&runs[next++]);
        }
        // the oldest first: its peak is what is wanted, not the moment it ends
        finish(*running.front());
        running.erase(running.begin());
    }
}

Options parseOptions(const QStringList &args) {
    Options options;
    options.cli = QCoreApplication::applicationDirPath() + QStringLiteral("/ruvo-cli");
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString &name = args[i];
        const QString &value = args[i + 1];
        if (name == u"--cli") {
            options.cli = value;
        } else if (name == u"--sizes") {
            options.sizesMb.clear();
            for (const QString &size : value.split(u','))
                options.sizesMb.push_back(size.toInt());
        } else if (name == u"--wav-kb") {
            options.wavKb = value.toInt();
        } else if (name == u"--midi-wav-kb") {
            options.midiWavKb = value.toInt();
        } else if (name == u"--jobs") {
            options.jobs = std::max(1, value.toInt());
        } else if (name == u"--poems") {
            options.poems = value;
        }
    }
    return options;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app.arguments());
    if (!QFile::exists(QStringLiteral("/usr/bin/time"))) {
        std::fprintf(stderr, "export_memory_bench needs /usr/bin/time (Debian's time)\n");
        return 1;
    }
    QTemporaryDir tmp;
    if (!options.poems.isEmpty())
        QDir().mkpath(options.poems);
    const QDir dir(options.poems.isEmpty() ? tmp.path() : options.poems);

    const Poem empty = writePoem(dir, QStringLiteral("line.txt"), QStringLiteral("one line"),
                                 QStringLiteral("Как ны'не сбира'ется ве'щий Оле'г\n"));
    std::vector<Poem> large, wav, midiWav;
    for (int mb : options.sizesMb)
        for (const Poem &p :
             poemsOf(dir, qint64(mb) * 1000 * 1000, QStringLiteral("%1 MB").arg(mb)))
            large.push_back(p);
    for (const Poem &p :
         poemsOf(dir, qint64(options.wavKb) * 1000, QStringLiteral("%1 KB").arg(options.wavKb)))
        wav.push_back(p);
    for (const Poem &p : poemsOf(dir, qint64(options.midiWavKb) * 1000,
                                 QStringLiteral("%1 KB").arg(options.midiWavKb)))
        midiWav.push_back(p);

    std::vector<Run> runs;
    for (const Command &command : kCommands) {
        runs.push_back(Run{&command, &empty, {}, nullptr, -1, 0, -1});
        const std::vector<Poem> &poems = command.midiWav ? midiWav : command.wav ? wav : large;
        for (const Poem &poem : poems)
            runs.push_back(Run{&command, &poem, {}, nullptr, -1, 0, -1});
    }
    runAll(runs, options, dir);

    std::printf("%-34s %-20s %12s %10s %7s %7s %9s\n", "command", "poem", "input bytes", "peak MB",
                "ratio", "above", "seconds");
    qint64 baseKb = 0;
    for (const Run &run : runs) {
        if (run.poem == &empty)
            baseKb = run.peakKb;
        const double peakBytes = run.peakKb * 1024.0;
        const double ratio = peakBytes / run.poem->bytes;
        const double above = (run.peakKb - baseKb) * 1024.0 / run.poem->bytes;
        if (run.poem == &empty)
            std::printf("%-34s %-20s %12lld %10.1f %7s %7s %9.2f\n", qPrintable(run.command->name),
                        qPrintable(run.poem->label), static_cast<long long>(run.poem->bytes),
                        peakBytes / 1e6, "", "", run.seconds);
        else
            std::printf("%-34s %-20s %12lld %10.1f %7.2f %7.2f %9.2f%s\n",
                        qPrintable(run.command->name), qPrintable(run.poem->label),
                        static_cast<long long>(run.poem->bytes), peakBytes / 1e6, ratio, above,
                        run.seconds, run.exitCode == 0 ? "" : "  FAILED");
    }
    return 0;
}
