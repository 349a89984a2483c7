// Saves of ruvo-cli against real files: a full disk, symlinks to device nodes, locks left by
// killed processes, saves of several values at once, processes saving side by side.

#include "saving/saving_util.h"

#include "files/file_lock.h"
#include "notation/vowel_table.h"
#include "notation/vowel_table_store.h"
#include "platform/settings/ini_settings_store.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace ruvo::testing {
namespace {

/// The text `ruvo-cli table` prints for `table`.
QByteArray tableText(const VowelTable &table) {
    // Tests compare this with the program's whole output, byte for byte, so tabs, line ends and
    // order must match it: a line per row, then the pause code on a line of its own. A first row
    // with the stressed code 4B2 starts "а\t4B2\t".
    QString out;
    for (const VowelRow &row : table.rows())
        out += row.vowel + u'\t' + row.stressedCode + u'\t' + row.unstressedCode + u'\t' +
               QString::number(row.colour) + u'\n';
    out += table.pauseCode() + u'\n';
    return out.toUtf8();
}

// Without `more` the command only shows the table; the options in `more` turn it into a save.
QStringList tableArgs(const QString &folder, const QStringList &more = {}) {
    return QStringList{"table", "--settings", folder} + more;
}

/// `count` distinct marked words: "ка'" and two more letters.
QStringList markedWords(int count, const QString &start = QStringLiteral("ка'")) {
    // Twenty letters give 400 pairs. Index 0 yields "ка'бб" and index 23 "ка'вд" (23 / 20 = 1, 23
    // % 20 = 3). From 400 on the pairs repeat with an "а" added, so words stay distinct up to a
    // count of 800.
    static const QString kLetters = QStringLiteral("бвгджзклмнпрстфхцчшщ");
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << start + kLetters[(i / kLetters.size()) % kLetters.size()] +
                     kLetters[i % kLetters.size()] +
                     (i >= kLetters.size() * kLetters.size() ? QStringLiteral("а") : QString());
    return words;
}

// ---- 1. a full disk -----------------------------------------------------------------------

TEST(CliSaving, StressAddOnAFullDiskFailsAndKeepsTheListByteForByte) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("disk");
    // Declared after `dir`, so it is destroyed first, before the folder it lies in is removed.
    SmallFileSystem disk(folder);
    SKIP_UNLESS_MOUNTED(disk);
    const QString list = folder + "/stress-exceptions.txt";
    // Each word takes 9 bytes and a newline, so 330 of them make 3300 bytes. The list is written
    // before the filler takes the space that is left.
    const QByteArray words = markedWords(330).join(u'\n').toUtf8() + '\n';
    ASSERT_GT(words.size(), 3000);
    ASSERT_TRUE(writeBytes(list, words));
    fillUp(folder + "/filler");

    const CliRun run = runCli({"stress", "--settings", folder, "--add", "за'мок"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(list.toUtf8())) << run.err.constData();
    EXPECT_TRUE(run.err.contains("No space left on device")) << run.err.constData();
    EXPECT_EQ(readBytes(list), words);
    // Neither a lock file nor a temporary file may stay behind after the failure.
    EXPECT_EQ(entriesOf(folder), (QStringList{"filler", "stress-exceptions.txt"}));
}

TEST(CliSaving, TableResetOnANearlyFullDiskChangesNothing) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("disk");
    SmallFileSystem disk(folder);
    SKIP_UNLESS_MOUNTED(disk);
    // Two values that differ from the defaults are stored while there is still room, so a reset
    // that got through, even in part, would change the bytes compared below.
    ASSERT_EQ(runCli(tableArgs(folder, {"--set", "0", "stressed", "4B2"})).exitCode, 0);
    ASSERT_EQ(runCli(tableArgs(folder, {"--pause", "2P"})).exitCode, 0);
    const QByteArray before = readBytes(folder + "/Zeda.ini");
    fillUp(folder + "/filler");

    const CliRun reset = runCli(tableArgs(folder, {"--reset"}));
    EXPECT_EQ(reset.exitCode, 1);
    EXPECT_TRUE(reset.err.contains("No space left on device")) << reset.err.constData();
    EXPECT_EQ(readBytes(folder + "/Zeda.ini"), before) << "half a new table reached the disk";
    EXPECT_EQ(entriesOf(folder), (QStringList{"Zeda.ini", "filler"}));
}

TEST(CliSaving, AWavExportOnAFullDiskNamesTheReason) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("disk");
    SmallFileSystem disk(folder);
    SKIP_UNLESS_MOUNTED(disk);
    // The poem lies outside the small disk, so that only the export has to fit on it. No filler is
    // needed: the sound data alone is too much.
    const QString poem = dir.filePath("poem.txt");
    ASSERT_TRUE(writeBytes(poem, "Как ны'не сбира'ется ве'щий Оле'г\n"));
    const CliRun run = runCli({"export", "--defaults", "--beep", poem, "-o", folder + "/song.wav"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("No space left on device")) << run.err.constData();
    // The system's reason has to be kept from the failed write until the message is made; cleaning
    // up in between must not lose it.
    EXPECT_FALSE(run.err.contains("Unknown error")) << run.err.constData();
    // The part of the song already written is removed again.
    EXPECT_EQ(entriesOf(folder), QStringList{});
}

/// A run of ruvo-cli whose files may grow to `limitBytes` (RLIMIT_FSIZE, as `ulimit -f` sets
/// it), with SIGXFSZ at its default action, which ends a process at its first write past the
/// limit unless the process ignores it. `outFile`: standard output goes there.
CliRun runWithFileSizeLimit(const QStringList &args, rlim_t limitBytes,
                            const QString &outFile = {}) {
    QProcess process;
    process.setProcessEnvironment(cliEnvironment());
    process.setChildProcessModifier([limitBytes] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit size{limitBytes, limitBytes};
        ::setrlimit(RLIMIT_FSIZE, &size);
    });
    if (!outFile.isEmpty())
        process.setStandardOutputFile(outFile);
    process.start(cliProgram(), args);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    CliRun run;
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = run.crashed ? -1 : process.exitCode();
    run.err = process.readAllStandardError();
    return run;
}

TEST(CliSaving, AFileSizeLimitIsReportedAndLeavesTheOldFileAndNoLock) {
    QTemporaryDir dir;
    constexpr rlim_t kLimit = 64 * 1024;
    const QString poem = dir.filePath("poem.txt");
    const QString shortPoem = dir.filePath("short.txt");
    QFile sample(QStringLiteral(RUVO_TEST_DATA_DIR "/sample_poem.txt"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray once = sample.readAll();
    // 500 times over: its MIDI file, its score and its note list are each larger than the limit
    ASSERT_TRUE(writeBytes(poem, once.repeated(500)));
    // its sound alone is larger
    ASSERT_TRUE(writeBytes(shortPoem, once));
    // a list and a store that are larger than the limit already, as a user's may have grown
    QStringList distinctWords;
    for (const char *start : {"ка'", "по'", "ме'", "ну'", "ли'", "ры'", "тё'", "ща'", "жу'", "вя'"})
        distinctWords << markedWords(800, QString::fromUtf8(start));
    const QByteArray words = distinctWords.join(u'\n').toUtf8() + '\n';
    QByteArray ini = "[Other]\n";
    for (int i = 0; i < 6000; ++i)
        ini += "key" + QByteArray::number(i) + "=value" + QByteArray::number(i) + '\n';
    ASSERT_GT(words.size(), qsizetype(kLimit));
    ASSERT_GT(ini.size(), qsizetype(kLimit));
    const struct {
        const char *name;
        QStringList args;                ///< OUT: the file written; DIR: its folder
        QByteArray old;                  ///< what OUT holds before the run
        const char *storeFile = nullptr; ///< OUT's name in DIR, when it is a store's file
        bool toStandardOutput = false;   ///< the output goes to OUT as a shell's > would put it
        const char *message = "cannot write ";
    } cases[] = {
        // a sound file's render is kept in a temporary file first, which meets the limit
        {"export wav",
         {"export", "--defaults", "--midi", shortPoem, "-o", "OUT"},
         "old",
         "song.wav",
         false,
         ""},
        {"export mid", {"export", "--defaults", poem, "-o", "OUT"}, "old", "song.mid"},
        {"export musicxml", {"export", "--defaults", poem, "-o", "OUT"}, "old", "song.musicxml"},
        {"stress --add",
         {"stress", "--settings", "DIR", "--add", "за'мок"},
         words,
         "stress-exceptions.txt"},
        {"table --reset", {"table", "--settings", "DIR", "--reset"}, ini, "Zeda.ini"},
        {"notes > file", {"notes", "--defaults", poem}, "old", "notes.txt", true, "write error: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'_'));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString out = folder + u'/' + QLatin1String(c.storeFile);
        ASSERT_TRUE(writeBytes(out, c.old));
        QStringList args;
        for (const QString &arg : c.args)
            args << (arg == u"OUT" ? out : arg == u"DIR" ? folder : arg);
        const CliRun run = runWithFileSizeLimit(args, kLimit, c.toStandardOutput ? out : QString());
        EXPECT_FALSE(run.crashed) << "ended by a signal";
        EXPECT_EQ(run.exitCode, 1) << run.err.constData();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
        EXPECT_TRUE(run.err.contains("File too large")) << run.err.constData();
        EXPECT_EQ(entriesOf(folder), QStringList{QLatin1String(c.storeFile)});
        if (!c.toStandardOutput)
            EXPECT_EQ(readBytes(out), c.old) << "the old file was not kept";
    }
}

// ---- 2. symlinks, device nodes, modes -----------------------------------------------------

TEST(CliSaving, ASymlinkToADeviceNodeIsRefusedAndTheNodeLeftAsItIs) {
    SKIP_UNLESS_ROOT("making a device node");
    QTemporaryDir dir;
    const QString device = dir.filePath("device");
    ASSERT_TRUE(makeCharacterDevice(device));
    // A save that renamed its new file onto this path would replace the symlink, and one that did
    // so onto the resolved path would replace the node. The mode checks below catch either.
    ASSERT_TRUE(makeSymlink(device, dir.filePath("out.mid")));
    const QString poem = dir.filePath("poem.txt");
    ASSERT_TRUE(writeBytes(poem, "ма'ма\n"));

    const CliRun exported = runCli({"export", "--defaults", poem, "-o", dir.filePath("out.mid")});
    EXPECT_NE(exported.exitCode, 0);
    EXPECT_TRUE(exported.err.contains("a character device")) << exported.err.constData();
    EXPECT_TRUE(S_ISCHR(modeOf(device)));
    EXPECT_TRUE(S_ISLNK(modeOf(dir.filePath("out.mid"))));

    const QString store = dir.filePath("store");
    ASSERT_TRUE(QDir().mkpath(store));
    // The same node now stands behind the store file, so the settings save is held to the same
    // rule as the export.
    ASSERT_TRUE(makeSymlink(device, store + "/Zeda.ini"));
    const CliRun set = runCli(tableArgs(store, {"--set", "1", "stressed", "1C4"}));
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_TRUE(set.err.contains("a character device")) << set.err.constData();
    EXPECT_TRUE(S_ISCHR(modeOf(device)));
    EXPECT_TRUE(S_ISLNK(modeOf(store + "/Zeda.ini")));
}

TEST(CliSaving, ASymlinkToARegularFileIsFollowedAndKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("elsewhere")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("store")));
    const QString real = dir.filePath("elsewhere/Zeda.ini");
    ASSERT_TRUE(writeBytes(real, "[Pausa]\nCombo5=4P\n"));
    // A relative target counts from the folder of the symlink, not from the working directory:
    // store/../elsewhere/Zeda.ini.
    ASSERT_TRUE(makeSymlink("../elsewhere/Zeda.ini", dir.filePath("store/Zeda.ini")));
    const CliRun set = runCli(tableArgs(dir.filePath("store"), {"--set", "1", "stressed", "1C4"}));
    ASSERT_EQ(set.exitCode, 0) << set.err.constData();
    EXPECT_TRUE(S_ISLNK(modeOf(dir.filePath("store/Zeda.ini"))));
    EXPECT_TRUE(readBytes(real).contains("Text2_1=1C4"));
    // The pause code was in the file before, so the save must have read the old content through
    // the symlink and changed only its own key.
    EXPECT_TRUE(readBytes(real).contains("Combo5=4P"));
    // Nor does the save leave a temporary or lock file beside the real one.
    EXPECT_EQ(entriesOf(dir.filePath("elsewhere")), QStringList{"Zeda.ini"});

    const QString poem = dir.filePath("poem.txt");
    ASSERT_TRUE(writeBytes(poem, "ма'ма\n"));
    ASSERT_TRUE(writeBytes(dir.filePath("elsewhere/out.mid"), "old"));
    ASSERT_TRUE(makeSymlink(dir.filePath("elsewhere/out.mid"), dir.filePath("link.mid")));
    const CliRun exported = runCli({"export", "--defaults", poem, "-o", dir.filePath("link.mid")});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.constData();
    // "MThd" opens every standard MIDI file, so the old content has been replaced at the target.
    EXPECT_TRUE(readBytes(dir.filePath("elsewhere/out.mid")).startsWith("MThd"));
    EXPECT_TRUE(S_ISLNK(modeOf(dir.filePath("link.mid"))));
}

TEST(CliSaving, AReplacedStoreFileKeepsItsMode) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Zeda.ini");
    ASSERT_EQ(runCli(tableArgs(dir.path(), {"--pause", "2P"})).exitCode, 0);
    // 0444 can only be replaced by root; any user keeps the rest
    const mode_t modes[] = {0600, 0640, 0444};
    for (const mode_t mode : modes) {
        // Without the owner's write bit the save is expected to be refused to anyone but root, so
        // that mode is left out for other users.
        if ((mode & 0200) == 0 && ::geteuid() != 0)
            continue;
        // The trace shows the mode in decimal: 0600 appears as 384, 0640 as 416 and 0444 as 292.
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
        const CliRun set = runCli(tableArgs(dir.path(), {"--set", "2", "colour", "77"}));
        ASSERT_EQ(set.exitCode, 0) << set.err.constData();
        // The mask drops the file type bits and keeps the permissions with setuid, setgid and
        // sticky.
        EXPECT_EQ(modeOf(file) & 07777, mode);
    }
}

// ---- 3. locks of dead holders, temporary files of killed saves, turns ---------------------

TEST(CliSaving, ALockFileLeftBehindDelaysNoSave) {
    QTemporaryDir dir;
    ASSERT_TRUE(writeBytes(dir.filePath("Zeda.ini.lock"), {})); // as `touch` or a kill leaves it
    const CliRun set = runCli(tableArgs(dir.path(), {"--set", "1", "stressed", "1C4"}));
    ASSERT_EQ(set.exitCode, 0) << set.err.constData();
    RecordProperty("ms", int(set.ms));
    // A lock that only a file's presence made would wait for its staleness (30 s); the
    // kernel's lock has no holder here, so the save takes as long as any.
    EXPECT_LT(set.ms, 15000);
    // The save also takes away the lock file it found.
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zeda.ini"});
}

/// The seed of the kill times: RUVO_SAVE_KILL_SEED when it is set, else drawn at random;
/// nullopt when the variable holds no number from 0 to 4294967295.
std::optional<quint32> killSeed() {
    if (!qEnvironmentVariableIsSet("RUVO_SAVE_KILL_SEED"))
        return std::random_device{}();
    bool ok = false;
    const qulonglong value = qgetenv("RUVO_SAVE_KILL_SEED").trimmed().toULongLong(&ok);
    if (!ok || value > std::numeric_limits<quint32>::max())
        return std::nullopt;
    return static_cast<quint32>(value);
}

/// How long a run of ruvo-cli `table` with `args` takes here from its start (the moment
/// QProcess tells it has started) to its end on a store that holds `table`, microseconds: the
/// median of five.
qint64 runMicroseconds(const QStringList &args, const VowelTable &table) {
    QTemporaryDir dir;
    std::vector<qint64> times;
    for (int i = 0; i < 5; ++i) {
        IniSettingsStore store(dir.path());
        if (!saveVowelTable(store, table, {}))
            return 0;
        QProcess run;
        run.start(cliProgram(), tableArgs(dir.path(), args));
        // from where the kills count
        run.waitForStarted();
        QElapsedTimer clock;
        clock.start();
        run.waitForFinished();
        times.push_back(clock.nsecsElapsed() / 1000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Each save is killed after a part of its usual run time drawn from a seed, which the test
// prints: the same seed draws the same parts again (where in the save they land still depends
// on the machine's speed and load).
TEST(CliSaving, SavesKilledAtAnyMomentLeaveAWholeFileAndNoTemporaryFile) {
    const std::optional<quint32> seed = killSeed();
    ASSERT_TRUE(seed) << "RUVO_SAVE_KILL_SEED: a number from 0 to 4294967295";
    std::printf(
        "saves killed after parts of their run time drawn from seed %u; replay with "
        "RUVO_SAVE_KILL_SEED=%u %s "
        "--gtest_filter=CliSaving.SavesKilledAtAnyMomentLeaveAWholeFileAndNoTemporaryFile\n",
        *seed, *seed, qPrintable(QCoreApplication::applicationFilePath()));
    std::fflush(stdout);
    SCOPED_TRACE("RUVO_SAVE_KILL_SEED=" + std::to_string(*seed));
    QRandomGenerator random(*seed);
    QTemporaryDir dir;
    VowelTable custom;
    custom.setStressedCode(0, "4B2");
    custom.setPauseCode("4P");
    // A whole new table, and one value changed in the custom one: a save cut short that kept
    // only the start of its file would read as the defaults, which only the first may give.
    VowelTable oneColour = custom;
    oneColour.setColour(9, 55);
    struct Save {
        QStringList args;
        QByteArray after;
        qint64 us = 0; ///< how long the run takes when nothing kills it
    };
    Save saves[] = {{{"--reset"}, tableText(VowelTable())},
                    {{"--set", "9", "colour", "55"}, tableText(oneColour)}};
    // the kills land anywhere from the start of the run to a little after its usual end
    for (Save &save : saves) {
        save.us = runMicroseconds(save.args, custom);
        ASSERT_GT(save.us, 0);
        std::printf("table %s: %lld us a run\n", qPrintable(save.args.join(u' ')),
                    static_cast<long long>(save.us));
    }
    const QByteArray before = tableText(custom);
    {
        IniSettingsStore store(dir.path());
        ASSERT_TRUE(saveVowelTable(store, custom, {}));
    }
    int done = 0;
    for (int attempt = 0; attempt < 30; ++attempt) {
        const Save &save = saves[attempt % 2];
        SCOPED_TRACE(save.args.join(u' ').toStdString());
        QProcess killed;
        killed.start(cliProgram(), tableArgs(dir.path(), save.args));
        ASSERT_TRUE(killed.waitForStarted());
        ::usleep(static_cast<useconds_t>(random.bounded(static_cast<quint32>(save.us * 5 / 4))));
        ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
        killed.waitForFinished();
        const CliRun shown = runCli(tableArgs(dir.path()));
        EXPECT_TRUE(shown.out == before || shown.out == save.after) << shown.out.constData();
        // A kill leaves at most the lock file (no lock without a live holder) and, killed in
        // the microseconds between naming its new file and renaming it, that new file, which
        // the next save removes.
        for (const QString &entry : entriesOf(dir.path()))
            EXPECT_TRUE(
                entry == "Zeda.ini" || entry == "Zeda.ini.lock" ||
                QRegularExpression("^\\.Zeda\\.ini\\.ruvo-[A-Za-z0-9]{6}$").match(entry).hasMatch())
                << entry.toStdString();
        if (shown.out != before) {
            ++done;
            IniSettingsStore store(dir.path());
            ASSERT_TRUE(saveVowelTable(store, custom, {}));
        }
    }
    // how many of the killed saves had made their change: some, not all, or the delays missed
    std::printf("%d of 30 killed saves had made their change\n", done);
    RecordProperty("saves_done_before_the_kill", done);
    const CliRun set = runCli(tableArgs(dir.path(), {"--set", "3", "stressed", "1C1"}));
    ASSERT_EQ(set.exitCode, 0) << set.err.constData();
    EXPECT_LT(set.ms, 15000) << "a killed holder delayed the next save";
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zeda.ini"});
}

/// A shell loop of ruvo-cli saves in the background, in a process group of its own that is
/// killed whole at the end of the scope (so no save of it outlives the test's folder).
class SavingLoop {
public:
    SavingLoop(const QString &folder, const QString &setArgs) {
        m_process.setProcessEnvironment(cliEnvironment());
        // Runs in the child between fork and exec and makes it the leader of a new process group,
        // whose number is then the shell's own process id. The destructor relies on that.
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        // `setArgs` goes into the script as text, so the shell splits it into words; the program
        // and the folder come in as $0 and $1. The loop ends at the first save that fails, so a
        // loop still running has had no failure.
        m_process.start(QStringLiteral("/bin/sh"), {"-c",
                                                    "while :; do \"$0\" table --settings \"$1\" " +
                                                        setArgs + " >/dev/null || exit 1; done",
                                                    cliProgram(), folder});
        m_process.waitForStarted();
    }
    // A negative process id signals the whole group, so the ruvo-cli of the moment dies with its
    // shell. Killing the shell alone would let that save go on.
    ~SavingLoop() {
        ::kill(-static_cast<pid_t>(m_process.processId()), SIGKILL);
        m_process.waitForFinished();
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

/// Whether process `pid` has `path` open: a save that has come to the lock of its file.
bool hasOpen(qint64 pid, const QString &path) {
    const QString target = QFileInfo(path).absoluteFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == target)
            return true;
    return false;
}

// A save that waits for another holder of its file's lock goes on as soon as the holder lets
// it go: the kernel wakes it, it does not look again after a while. The test holds the lock as
// any saver does, while two other processes save in loops on the same file and a third save
// comes to the lock; from the moment the test lets go, the third has at most the loops' two
// saves before its own, each some milliseconds. A wait that looked again every second or so
// (as a lock that polls, or a lock file's staleness, makes) takes that long here.
TEST(CliSaving, AWaitingSaveGoesOnAsSoonAsTheHolderLetsGoBesideTwoSavingLoops) {
    QTemporaryDir dir;
    ASSERT_EQ(runCli(tableArgs(dir.path(), {"--pause", "2P"})).exitCode, 0);
    const QString store = dir.filePath("Zeda.ini");
    SavingLoop first(dir.path(), "--set 0 stressed 1C1");
    SavingLoop second(dir.path(), "--set 1 stressed 1D1");
    QStringList waits;
    qint64 longest = 0;
    for (int i = 0; i < 5; ++i) {
        Problem error;
        std::optional<files::FileLock> held = files::FileLock::acquire(store, &error);
        ASSERT_TRUE(held) << words(error).toStdString();
        QProcess third;
        third.setProcessEnvironment(cliEnvironment());
        third.start(cliProgram(), tableArgs(dir.path(), {"--pause", i % 2 ? "2P" : "4P"}));
        ASSERT_TRUE(third.waitForStarted());
        ASSERT_TRUE(waitFor([&] {
            return hasOpen(third.processId(), files::FileLock::lockPathOf(store)) ||
                   third.state() == QProcess::NotRunning;
        })) << "the save never came to the lock";
        ASSERT_EQ(third.state(), QProcess::Running) << "the save went on while the lock was held";
        QElapsedTimer sinceRelease;
        sinceRelease.start();
        held.reset();
        ASSERT_TRUE(third.waitForFinished(60000));
        const qint64 ms = sinceRelease.elapsed();
        ASSERT_EQ(third.exitCode(), 0) << third.readAllStandardError().constData();
        EXPECT_LT(ms, 700) << "save " << i << " went on " << ms << " ms after the lock was free";
        longest = std::max(longest, ms);
        waits << QString::number(ms);
    }
    // the loops were still saving all the while: the third got its turns between theirs
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(second.running());
    RecordProperty("longest_ms_after_release", int(longest));
    std::printf("the saves went on %s ms after the holder let go\n", qPrintable(waits.join(", ")));
    const CliRun shown = runCli(tableArgs(dir.path()));
    EXPECT_TRUE(shown.out.contains("\t1C1\t")) << shown.out.constData();
    EXPECT_TRUE(shown.out.contains("\t1D1\t")) << shown.out.constData();
}

TEST(CliSaving, AnExportThatWaitsForAnotherSaveOfItsFileSaysSoOnceAndSavesAfterIt) {
    QTemporaryDir dir;
    const QString poem = dir.filePath("poem.txt");
    ASSERT_TRUE(writeBytes(poem, "ка'ша\n"));
    const QString out = dir.filePath("melody.mid");
    ASSERT_TRUE(writeBytes(out, "the old file"));
    // the other save: this process holding the file's lock, as a window's save does
    Problem error;
    auto other = files::FileLock::acquire(out, &error);
    ASSERT_TRUE(other) << words(error).toStdString();

    QProcess save;
    save.setProcessEnvironment(cliEnvironment());
    save.start(cliProgram(), {"export", "--defaults", poem, "-o", out});
    ASSERT_TRUE(save.waitForStarted());
    const QByteArray told =
        "ruvo-cli: export: waiting for another save of " + out.toUtf8() + " to finish\n";
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    while (!err.contains(told) && save.state() == QProcess::Running && clock.elapsed() < 20000) {
        save.waitForReadyRead(100);
        err += save.readAllStandardError();
    }
    ASSERT_TRUE(err.contains(told)) << err.constData();
    EXPECT_EQ(save.state(), QProcess::Running) << "it waits";
    EXPECT_EQ(readBytes(out), "the old file");

    other.reset();
    ASSERT_TRUE(save.waitForFinished(60000));
    err += save.readAllStandardError();
    EXPECT_EQ(save.exitCode(), 0) << err.constData();
    EXPECT_EQ(err, told) << "said once, and nothing else";
    EXPECT_TRUE(readBytes(out).startsWith("MThd"));
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"melody.mid", "poem.txt"}));
}

// ---- 4. whole or nothing, seen by readers -------------------------------------------------

TEST(CliSaving, ReadersBesideWholeTableSavesNeverSeeHalfOfOne) {
    QTemporaryDir dir;
    VowelTable other;
    // Values follow the row number: row 3 gets 3C3, 3D3 and 3000. A mixture of this table and the
    // defaults then equals neither text.
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        other.setStressedCode(row, QStringLiteral("3C%1").arg(row));
        other.setUnstressedCode(row, QStringLiteral("3D%1").arg(row));
        other.setColour(row, row * 1000);
    }
    other.setPauseCode("4P");
    // The position in this array is also the index into `seen`: 0 for the defaults, 1 for the
    // other table.
    const QByteArray tables[] = {tableText(VowelTable()), tableText(other)};
    // The file exists before the first reader starts, so no read depends on which writer comes
    // first.
    ASSERT_EQ(runCli(tableArgs(dir.path(), {"--reset"})).exitCode, 0);

    // `table --reset` in a loop, and this process saving the other table in another
    std::atomic<bool> stop{false};
    std::atomic<int> otherSaves{0};
    SavingLoop resets(dir.path(), "--reset");
    std::thread saver([&] {
        IniSettingsStore store(dir.path());
        while (!stop) {
            // Only successful saves count; a failed one is simply tried again.
            if (saveVowelTable(store, other, {}))
                ++otherSaves;
        }
    });
    // four readers, each showing the table 180 times: where saves are made value by value,
    // about one read in a hundred lands in the middle of one
    std::vector<std::unique_ptr<QProcess>> readers;
    for (int k = 0; k < 4; ++k) {
        auto reader = std::make_unique<QProcess>();
        reader->setProcessEnvironment(cliEnvironment());
        // "===" marks the end of each table. A reader gives up at the first failed read, which its
        // exit code then shows.
        reader->start("/bin/sh", {"-c",
                                  "for i in $(seq 180); do \"$0\" table --settings \"$1\" || "
                                  "exit 1; echo ===; done",
                                  cliProgram(), dir.path()});
        readers.push_back(std::move(reader));
    }
    int seen[2] = {0, 0};
    int halves = 0;
    for (auto &reader : readers) {
        ASSERT_TRUE(reader->waitForFinished(240000));
        EXPECT_EQ(reader->exitCode(), 0);
        // Splitting at each "=" leaves two empty pieces inside every "===", and the next table
        // begins with the newline that followed the mark. That newline is cut off; the piece after
        // the last mark is then empty and skipped.
        for (const QByteArray &shown : reader->readAllStandardOutput().split('=')) {
            const QByteArray table = shown.startsWith('\n') ? shown.mid(1) : shown;
            if (table.isEmpty())
                continue;
            if (table == tables[0] || table == tables[1])
                ++seen[table == tables[1] ? 1 : 0];
            else if (++halves == 1)
                ADD_FAILURE() << "a half-applied table:\n" << table.constData();
        }
    }
    // The thread uses `stop`, `otherSaves` and `other` by reference, so it has to be joined before
    // they go out of scope.
    stop = true;
    saver.join();
    EXPECT_EQ(halves, 0);
    // 4 readers times 180 tables. A lost or unreadable table would make the sum smaller.
    EXPECT_EQ(seen[0] + seen[1], 720);
    // Had either writer done nothing, the readers would have had no mixture to meet and the test
    // would prove nothing.
    EXPECT_TRUE(resets.running());
    EXPECT_GT(otherSaves.load(), 0);
    RecordProperty("defaults_seen", seen[0]);
    RecordProperty("other_seen", seen[1]);
}

// ---- 5. side by side, no change lost ------------------------------------------------------

TEST(CliSaving, ConcurrentAddsAndSetsLoseNoChange) {
    QTemporaryDir dir;
    // Different beginnings keep the three word lists apart, 30 words each.
    const QStringList starts{QStringLiteral("ба'"), QStringLiteral("ву'"), QStringLiteral("го'")};
    QList<QStringList> words;
    std::vector<std::unique_ptr<QProcess>> loops;
    for (int k = 0; k < 3; ++k) {
        words << markedWords(30, starts[k]);
        // The words take up the positional parameters and $0 is the program, so the folder comes
        // in through the environment as DIR.
        QString script = QStringLiteral("for w in \"$@\"; do \"$0\" stress --settings \"$DIR\" "
                                        "--add \"$w\" || exit 1; done");
        auto loop = std::make_unique<QProcess>();
        QProcessEnvironment env = cliEnvironment();
        env.insert("DIR", dir.path());
        loop->setProcessEnvironment(env);
        loop->start("/bin/sh", QStringList{"-c", script, cliProgram()} + words.back());
        loops.push_back(std::move(loop));
    }
    // and three loops setting ten values each of one table
    const char *fields[] = {"stressed", "unstressed", "colour"};
    for (int k = 0; k < 3; ++k) {
        // The row number ends each value: row 7 gets the stressed code 1A7, the unstressed code
        // 1A7 and the colour 1007. All three loops thus change the same rows of one file, each in
        // a field of its own.
        QString script = QStringLiteral("for r in 0 1 2 3 4 5 6 7 8 9; do \"$0\" table --settings "
                                        "\"$DIR\" --set $r %1 %2$r >/dev/null || exit 1; done")
                             .arg(fields[k], k == 2 ? "100" : "1A");
        auto loop = std::make_unique<QProcess>();
        QProcessEnvironment env = cliEnvironment();
        env.insert("DIR", dir.path());
        loop->setProcessEnvironment(env);
        loop->start("/bin/sh", QStringList{"-c", script, cliProgram()});
        loops.push_back(std::move(loop));
    }
    // All six loops have been started by now, so waiting for them in turn does not keep them from
    // overlapping.
    for (auto &loop : loops) {
        ASSERT_TRUE(loop->waitForFinished(240000));
        EXPECT_EQ(loop->exitCode(), 0) << loop->readAllStandardError().constData();
    }
    const QStringList lines = QString::fromUtf8(readBytes(dir.filePath("stress-exceptions.txt")))
                                  .split(u'\n', Qt::SkipEmptyParts);
    // 3 times 30 words. With the count of each word below, this rules out lost, doubled and torn
    // lines alike.
    EXPECT_EQ(lines.size(), 90);
    for (const QStringList &added : words)
        for (const QString &word : added)
            EXPECT_EQ(lines.count(word), 1) << word.toStdString();

    // Built from the defaults with the loops' values on top; the pause code was never set and must
    // still be the default.
    VowelTable expected;
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        expected.setStressedCode(row, QStringLiteral("1A%1").arg(row));
        expected.setUnstressedCode(row, QStringLiteral("1A%1").arg(row));
        expected.setColour(row, QStringLiteral("100%1").arg(row).toInt());
    }
    EXPECT_EQ(runCli(tableArgs(dir.path())).out, tableText(expected));
    // The list and the store share the folder, and the lock files of both must be gone.
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"Zeda.ini", "stress-exceptions.txt"}));
}

} // namespace
} // namespace ruvo::testing
