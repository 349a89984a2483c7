// The one safe save of every file, against real files: a full disk, symlinks, device nodes,
// FIFOs, sockets and folders where a file should be, the mode of the file replaced, a
// process killed in the middle of a save, and the lock of a file's changes.

#include "saving/saving_util.h"
#include "support/wait_for.h"

#include "files/file_lock.h"
#include "files/file_update.h"
#include "files/safe_file.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace ruvo::testing {
namespace {

const QByteArray kOld = "the old content, kept byte for byte\n";

/// Saves `bytes` to `path` through a SafeFile with the given kind of temporary file.
bool saveWith(const QString &path, const QByteArray &bytes, bool unnamed, QString *error,
              bool *named = nullptr) {
    files::SafeFile file(path, {unnamed});
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (named)
        *named = file.usesNamedTemporary();
    const bool written = file.write(bytes) == bytes.size();
    const bool committed = file.commit();
    if (!committed)
        *error = file.errorString();
    return written && committed;
}

class TemporaryKinds : public ::testing::TestWithParam<bool> {};

TEST_P(TemporaryKinds, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("disk");
    SmallFileSystem disk(folder);
    SKIP_UNLESS_MOUNTED(disk);
    const QString path = folder + "/list.txt";
    ASSERT_TRUE(writeBytes(path, kOld));
    fillUp(folder + "/filler");

    QString error;
    EXPECT_FALSE(saveWith(path, QByteArray(20000, 'n'), GetParam(), &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains("No space left on device")) << error.toStdString();
    EXPECT_EQ(readBytes(path), kOld);
    EXPECT_EQ(entriesOf(folder), (QStringList{"filler", "list.txt"}));

    // a half-full disk: the first blocks fit, a later one does not
    ASSERT_TRUE(QFile::remove(folder + "/filler"));
    ASSERT_TRUE(writeBytes(folder + "/filler", QByteArray(40 * 1024, 'f')));
    EXPECT_FALSE(saveWith(path, QByteArray(64 * 1024, 'n'), GetParam(), &error));
    EXPECT_EQ(readBytes(path), kOld);
    EXPECT_EQ(entriesOf(folder), (QStringList{"filler", "list.txt"}));
}

TEST_P(TemporaryKinds, SavesWholeKeepingTheModeAndTheFolderTidy) {
    QTemporaryDir dir;
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755), mode_t(0444)}) {
        SCOPED_TRACE(mode);
        const QString path = dir.filePath("file.txt");
        QFile::remove(path);
        ASSERT_TRUE(writeBytes(path, kOld));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        QString error;
        bool named = false;
        const bool saved = saveWith(path, "new\n", GetParam(), &error, &named);
        if ((mode & 0200) == 0 && ::geteuid() != 0) {
            // a read-only file is not replaced behind its owner's back
            EXPECT_FALSE(saved);
            EXPECT_TRUE(error.contains("Permission denied")) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(saved) << error.toStdString();
        EXPECT_EQ(named, !GetParam()) << "the kind of temporary file asked for";
        EXPECT_EQ(readBytes(path), "new\n");
        EXPECT_EQ(modeOf(path) & 07777, mode);
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"file.txt"});
    }
}

INSTANTIATE_TEST_SUITE_P(SafeFile, TemporaryKinds, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Unnamed" : "Named"; });

TEST(SafeFile, FollowsASymlinkToARegularFileAndKeepsTheSymlink) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    const QString real = dir.filePath("real/Zeda.ini");
    ASSERT_TRUE(writeBytes(real, kOld));
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    // a chain: link -> relative link -> file
    ASSERT_TRUE(makeSymlink("real/Zeda.ini", dir.filePath("middle")));
    ASSERT_TRUE(makeSymlink(dir.filePath("middle"), dir.filePath("link")));

    Problem error;
    ASSERT_TRUE(files::saveBytes(dir.filePath("link"), "through the link\n", &error))
        << words(error).toStdString();
    EXPECT_TRUE(S_ISLNK(modeOf(dir.filePath("link"))));
    EXPECT_TRUE(S_ISLNK(modeOf(dir.filePath("middle"))));
    EXPECT_EQ(readBytes(real), "through the link\n");
    EXPECT_EQ(modeOf(real) & 07777, 0640u);
    EXPECT_EQ(entriesOf(dir.filePath("real")), QStringList{"Zeda.ini"});

    // a symlink to a file not made yet makes it
    ASSERT_TRUE(makeSymlink("real/new.mid", dir.filePath("dangling")));
    ASSERT_TRUE(files::saveBytes(dir.filePath("dangling"), "made\n", &error));
    EXPECT_EQ(readBytes(dir.filePath("real/new.mid")), "made\n");
    EXPECT_TRUE(S_ISLNK(modeOf(dir.filePath("dangling"))));
}

/// A unix socket bound at `path`, open for the life of the object.
class BoundSocket {
public:
    explicit BoundSocket(const QString &path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~BoundSocket() { ::close(m_fd); }
    bool bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

TEST(SafeFile, RefusesWhatIsNoRegularFileAndLeavesItAsItIs) {
    QTemporaryDir dir;
    ASSERT_TRUE(makeFifo(dir.filePath("fifo")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    BoundSocket socket(dir.filePath("socket"));
    ASSERT_TRUE(socket.bound());
    const bool root = ::geteuid() == 0;
    if (root)
        ASSERT_TRUE(makeCharacterDevice(dir.filePath("device")));

    struct Case {
        const char *name;
        const char *reason;
    };
    std::vector<Case> cases{
        {"fifo", "a FIFO"}, {"folder", "Is a directory"}, {"socket", "a socket"}};
    if (root)
        cases.push_back({"device", "a character device"});
    for (const Case &c : cases) {
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughLink ? " through a symlink" : ""));
            const QString target = dir.filePath(c.name);
            QString path = target;
            if (throughLink) {
                path = dir.filePath(QStringLiteral("link-") + c.name);
                ASSERT_TRUE(makeSymlink(target, path));
            }
            const mode_t before = modeOf(target);
            Problem error;
            EXPECT_FALSE(files::saveBytes(path, "must not land\n", &error));
            EXPECT_TRUE(words(error).contains(path)) << words(error).toStdString();
            EXPECT_TRUE(words(error).contains(c.reason)) << words(error).toStdString();
            EXPECT_EQ(modeOf(target), before) << "left as it is";
            if (throughLink)
                EXPECT_TRUE(S_ISLNK(modeOf(path)));

            // and it is never opened for reading either: a FIFO would block
            const files::FileContent read = files::readRegularFile(path);
            EXPECT_EQ(read.state, files::FileContent::State::Failed);
            EXPECT_TRUE(words(read.error).contains(path)) << words(read.error).toStdString();
        }
    }
    if (!root)
        GTEST_SKIP() << "the device node case takes root (mknod)";
}

TEST(SafeFile, MessagesNameTheFileAndTheSystemsReason) {
    QTemporaryDir dir;
    Problem error;
    EXPECT_FALSE(files::saveBytes(dir.filePath("missing/file.txt"), "x", &error));
    EXPECT_EQ(words(error),
              "cannot write " + dir.filePath("missing/file.txt") + ": No such file or directory");
    ASSERT_TRUE(writeBytes(dir.filePath("plain"), "x"));
    EXPECT_FALSE(files::saveBytes(dir.filePath("plain/file.txt"), "x", &error));
    EXPECT_TRUE(words(error).endsWith(": Not a directory")) << words(error).toStdString();
    EXPECT_EQ(words(files::readRegularFile(dir.filePath("plain/file.txt")).error),
              "cannot read " + dir.filePath("plain/file.txt") + ": Not a directory");
}

/// Forks a child that starts a save of `path` (`unnamed` temporary file or not), writes
/// half of it, tells the parent through a pipe and waits to be killed; the parent kills it
/// with SIGKILL there.
void killMidwayThroughASave(const QString &path, bool unnamed) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        files::SafeFile file(path, {unnamed});
        const bool started = file.open(QIODevice::WriteOnly) && file.write("half of it") == 10;
        const char signal = started ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &signal, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(signal, 'y');
}

TEST(SafeFile, ASaveKilledMidwayLeavesNothingOrWhatTheNextSaveRemoves) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Zeda.ini");
    ASSERT_TRUE(writeBytes(path, kOld));

    // an unnamed temporary file goes with the process
    killMidwayThroughASave(path, true);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zeda.ini"});
    EXPECT_EQ(readBytes(path), kOld);

    // a named one stays until the next save of the file, which removes it under the lock
    killMidwayThroughASave(path, false);
    const QStringList left = entriesOf(dir.path());
    ASSERT_EQ(left.size(), 2);
    EXPECT_TRUE(left.first().startsWith(".Zeda.ini.ruvo-")) << left.join(' ').toStdString();
    EXPECT_EQ(readBytes(path), kOld);
    Problem error;
    ASSERT_TRUE(files::saveBytes(path, "new\n", &error)) << words(error).toStdString();
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zeda.ini"});
    EXPECT_EQ(readBytes(path), "new\n");
}

/// Forks a child that takes the lock of `file`, tells the parent and sleeps until killed.
pid_t childHoldingTheLock(const QString &file) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        Problem error;
        const auto lock = files::FileLock::acquire(file, &error);
        const char signal = lock ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &signal, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char signal = 0;
    const bool told = ::read(ready[0], &signal, 1) == 1 && signal == 'y';
    ::close(ready[0]);
    return told ? child : -1;
}

TEST(FileLock, ALiveHolderMakesASaveWaitAndADeadOneDoesNot) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Zeda.ini");
    const pid_t holder = childHoldingTheLock(path);
    ASSERT_GT(holder, 0);

    // a save started now waits in the kernel for the holder...
    QProcess save;
    save.start(cliProgram(), {"table", "--settings", dir.path(), "--pause", "2P"});
    ASSERT_TRUE(save.waitForStarted());
    EXPECT_FALSE(save.waitForFinished(700)) << "a save went on while another process held the "
                                               "lock";
    EXPECT_FALSE(QFile::exists(path));
    // ...and goes on once it has died, without waiting for any staleness to pass
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(save.waitForFinished(60000));
    EXPECT_EQ(save.exitCode(), 0) << save.readAllStandardError().constData();
    RecordProperty("ms_after_the_holder_died", int(clock.elapsed()));
    // far below the 30 s after which a lock that only a file's presence made counts as stale
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_TRUE(readBytes(path).contains("Combo5=2P"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zeda.ini"}) << "the lock file goes too";
}

/// What the waits of one acquire were told, in order, from the thread that waits.
class ToldWaits {
public:
    files::LockWait wait(const std::atomic<bool> *cancel = nullptr) {
        files::LockWait wait;
        wait.waiting = [this](bool waiting) {
            std::lock_guard lock(m_mutex);
            m_told.push_back(waiting);
        };
        if (cancel)
            wait.cancelled = [cancel] { return cancel->load(); };
        return wait;
    }
    std::vector<bool> told() {
        std::lock_guard lock(m_mutex);
        return m_told;
    }

private:
    std::mutex m_mutex;
    std::vector<bool> m_told;
};

TEST(FileLock, AWaiterIsToldOnceThatItWaitsAndGoesOnWhenTheHolderLetsGo) {
    QTemporaryDir dir;
    const QString path = dir.filePath("melody.wav");
    Problem error;
    {
        ToldWaits free;
        EXPECT_TRUE(files::FileLock::acquire(path, &error, nullptr, free.wait()));
        EXPECT_TRUE(free.told().empty()) << "a free lock is taken without a word";
    }
    // one waiter, and three, where all but one find the lock taken again by another waiter
    // once the holder lets it go, and wait again, on a new lock file, without a second word;
    // waiters that cannot give up (they wait in the kernel) and waiters that can (they wait
    // on a watch of the lock file)
    const std::atomic<bool> never{false};
    for (auto [waiters, canGiveUp] : {std::pair{1, false}, {3, false}, {1, true}, {3, true}}) {
        SCOPED_TRACE(::testing::Message() << waiters << (canGiveUp ? " that can give up" : ""));
        // another open file of the lock holds it, as another process's does
        auto holder = files::FileLock::acquire(path, &error);
        ASSERT_TRUE(holder) << words(error).toStdString();
        std::vector<ToldWaits> told(waiters);
        std::atomic<int> got{0};
        std::vector<std::thread> threads;
        for (ToldWaits &mine : told)
            threads.emplace_back([&] {
                Problem waitError;
                if (files::FileLock::acquire(path, &waitError, nullptr,
                                             mine.wait(canGiveUp ? &never : nullptr)))
                    got.fetch_add(1);
            });
        const bool allTold = waitFor([&] {
            return std::all_of(told.begin(), told.end(),
                               [](ToldWaits &t) { return t.told() == std::vector<bool>{true}; });
        });
        const int gotWhileHeld = got.load();
        holder.reset(); // lets the lock go and removes the lock file, as a save that ends does
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_TRUE(allTold) << "every waiter says that it waits";
        EXPECT_EQ(gotWhileHeld, 0);
        EXPECT_EQ(got.load(), waiters);
        for (ToldWaits &t : told)
            EXPECT_EQ(t.told(), (std::vector<bool>{true, false}));
        EXPECT_EQ(entriesOf(dir.path()), QStringList{}) << "each lock file went with its holder";
    }
}

TEST(FileLock, AWaitGivenUpSavesNothingAndLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath("melody.wav");
    ASSERT_TRUE(writeBytes(path, kOld));
    Problem error;
    auto holder = files::FileLock::acquire(path, &error);
    ASSERT_TRUE(holder) << words(error).toStdString();

    ToldWaits told;
    std::atomic<bool> cancel{false};
    std::atomic<bool> wrote{false};
    bool saved = true;
    Problem saveError;
    QElapsedTimer sinceCancel;
    std::atomic<bool> ended{false};
    std::thread saver([&] {
        saved = files::saveFile(
            path,
            [&](QIODevice &out, Problem *) {
                wrote = true;
                return out.write("new\n") == 4;
            },
            &saveError, told.wait(&cancel));
        ended = true;
    });
    const bool toldWaiting = waitFor([&] { return told.told() == std::vector<bool>{true}; });
    sinceCancel.start();
    cancel = true;
    const bool endedByTheCancel = waitFor([&] { return ended.load(); });
    if (!toldWaiting || !endedByTheCancel)
        holder.reset(); // so that the save ends and the test fails rather than hangs
    saver.join();
    ASSERT_TRUE(toldWaiting);
    ASSERT_TRUE(endedByTheCancel) << "the wait went on after the cancel";
    RecordProperty("ms_from_the_cancel_to_the_end_of_the_wait", int(sinceCancel.elapsed()));
    EXPECT_FALSE(saved);
    EXPECT_FALSE(wrote.load()) << "nothing was written";
    EXPECT_TRUE(words(saveError).contains(path) && words(saveError).contains("given up"))
        << words(saveError).toStdString();
    EXPECT_EQ(told.told(), (std::vector<bool>{true, false}));
    EXPECT_EQ(readBytes(path), kOld);
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"melody.wav", "melody.wav.lock"}))
        << "the holder's lock file, and nothing of the save given up";
    holder.reset();
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"melody.wav"});
}

TEST(FileLock, AFifoInThePlaceOfTheLockFileIsRefused) {
    QTemporaryDir dir;
    const QString file = dir.filePath("list.txt");
    ASSERT_TRUE(makeFifo(files::FileLock::lockPathOf(file)));
    Problem error;
    EXPECT_FALSE(files::FileLock::acquire(file, &error));
    EXPECT_TRUE(words(error).contains("not a regular file")) << words(error).toStdString();
    EXPECT_FALSE(files::saveBytes(file, "x", &error));
    EXPECT_TRUE(words(error).contains(files::FileLock::lockPathOf(file)))
        << words(error).toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
} // namespace ruvo::testing
