// Every command of both programs under an address-space limit from 64 MiB to 1 GiB and a limit
// of 1 to 8 threads: each ends by itself, with its exit code, never by a signal (an abort, a
// segmentation fault, or the kill that ends one that hangs). RUVO_LIMIT_SWEEP=full (as
// scripts/reliability sets it) steps the memory by 64 MiB and takes every thread count; a plain
// run takes a few of each.

#include "programs/program_run.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ruvo::testing {
namespace {

constexpr qint64 kMiB = qint64(1) << 20;

bool fullSweep() {
    return qEnvironmentVariable("RUVO_LIMIT_SWEEP") == u"full";
}

/// A command of one of the programs: its arguments, with POEM, LONG, PATTERNS, DIR and OUT
/// (a file of its own in DIR) filled in.
struct SweptCommand {
    bool window = false; ///< ruvo, else ruvo-cli
    QStringList args;
};

const SweptCommand kCommands[] = {
    {false, {"notes", "--defaults", "LONG"}},
    {false, {"note", "1A4", "--play", "--audio", "null"}},
    {false, {"note", "1A4", "--play", "--midi", "--midi-backends", "synth,null"}},
    {false, {"play", "--defaults", "--virtual-clock", "--trace", "POEM"}},
    {false, {"play", "--defaults", "--beep", "--tempo", "300", "POEM"}},
    {false, {"play", "--defaults", "--midi", "--tempo", "300", "POEM"}},
    {false, {"accompaniment", "--defaults", "LONG"}},
    {false, {"sequence", "--virtual-clock", "--trace", "PATTERNS"}},
    {false, {"sequence", "--step", "5", "PATTERNS"}},
    {false, {"devices", "--settings", "DIR"}},
    {false, {"export", "--defaults", "LONG", "-o", "OUT.mid"}},
    {false, {"export", "--defaults", "--midi", "LONG", "-o", "OUT.wav"}},
    {false, {"export", "--defaults", "--beep", "POEM", "-o", "OUT.flac"}},
    {false, {"export", "--defaults", "--accompaniment", "LONG", "-o", "OUT.mp3"}},
    {false, {"export", "--defaults", "--midi", "POEM", "-o", "OUT.ogg"}},
    {false, {"export", "--defaults", "LONG", "-o", "OUT.mxl"}},
    {false, {"stress", "--settings", "DIR", "POEM"}},
    {false, {"stress", "--settings", "DIR", "--add", "за'мок"}},
    {false, {"table", "--settings", "DIR", "--set", "0", "stressed", "1C4"}},
    {false, {"table", "--settings", "DIR", "--reset"}},
    {true, {"--settings", "DIR", "--audio", "null", "--screenshot", "OUT.png", "POEM"}},
};

class LimitSweep : public ::testing::Test {
protected:
    void SetUp() override {
        if (kSanitized)
            GTEST_SKIP() << "the sanitizers' shadow memory exceeds any address-space limit";
        ASSERT_TRUE(m_dir.isValid());
        // a user of the test's own writes here too
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0777);
        m_poem = repeatedFile(m_dir, "poem.txt", "ма'ма мы'ла ра'му\n");
        m_long = repeatedFile(m_dir, "long.txt", samplePoem(), 8);
        m_patterns = repeatedFile(m_dir, "patterns.txt", "1071:30..32");
    }

    QStringList filled(const QStringList &args) const {
        QStringList out;
        for (const QString &arg : args) {
            if (arg == u"POEM")
                out << m_poem;
            else if (arg == u"LONG")
                out << m_long;
            else if (arg == u"PATTERNS")
                out << m_patterns;
            else if (arg == u"DIR")
                out << m_dir.path();
            else if (arg.startsWith(u"OUT"))
                out << m_dir.filePath(arg);
            else
                out << arg;
        }
        return out;
    }

    /// Runs every command under `options`; `limit` names them in the messages.
    void runEvery(RunOptions options, const std::string &limit) {
        options.environment.remove(QStringLiteral("RUVO_MIDI"));
        options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        options.environment.insert(QStringLiteral("HOME"), m_dir.path());
        // a run that hangs is killed: a signal it did not receive
        options.timeoutMs = 60000;
        for (const SweptCommand &command : kCommands) {
            const QStringList args = filled(command.args);
            SCOPED_TRACE((command.window ? "ruvo " : "ruvo-cli ") + args.join(u' ').toStdString() +
                         " under " + limit);
            const RunResult run =
                runProgram(command.window ? windowProgramPath() : cliPath(), args, options);
            EXPECT_FALSE(run.crashed) << "ended by a signal: " << run.err.toStdString();
            EXPECT_FALSE(run.err.contains("terminate called")) << run.err.toStdString();
            ++m_runs;
        }
    }

    QTemporaryDir m_dir;
    QString m_poem;
    QString m_long;
    QString m_patterns;
    int m_runs = 0;
};

TEST_F(LimitSweep, UnderAnAddressSpaceLimitNoCommandEndsByASignal) {
    const std::vector<qint64> limits =
        fullSweep() ? std::vector<qint64>{64,  128, 192, 256, 320, 384, 448, 512,
                                          576, 640, 704, 768, 832, 896, 960, 1024}
                    : std::vector<qint64>{96, 160, 384};
    for (const qint64 mib : limits) {
        RunOptions options;
        options.addressSpaceLimit = mib * kMiB;
        runEvery(options, std::to_string(mib) + " MiB");
    }
    RecordProperty("runs", m_runs);
}

TEST_F(LimitSweep, UnderAThreadLimitNoCommandEndsByASignal) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a thread limit counts every process of the user; the test runs the "
                        "programs as a user of its own, which takes root";
    const std::vector<int> limits =
        fullSweep() ? std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8} : std::vector<int>{1, 3};
    for (const int tasks : limits) {
        RunOptions options;
        options.userId = ownUserId();
        options.processLimit = tasks;
        runEvery(options, std::to_string(tasks) + " tasks");
    }
    RecordProperty("runs", m_runs);
}

} // namespace
} // namespace ruvo::testing
