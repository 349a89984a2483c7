// How soon a save that waits for another save of the same file goes on once that one lets the
// file's lock go (a wait that cannot be given up sleeps in the kernel, one that can on an
// inotify watch), and how soon a wait that is given up ends. The yardstick run beside them is
// the system's own wake-up of a thread that sleeps on a file descriptor (a byte through a
// pipe), the least any hand-over between two threads can take on this machine and load.
//
//   build/bin/lock_handover_bench [RUNS]     (default 200)

#include "files/file_lock.h"
#include "files/problem_text.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double microsecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

/// Prints the spread of `us` and its median against `yardstickUs`; returns the median.
double report(const char *what, std::vector<double> us, double yardstickUs = 0) {
    std::sort(us.begin(), us.end());
    const auto at = [&](double part) {
        return us[std::min(us.size() - 1, static_cast<size_t>(part * (us.size() - 1) + 0.5))];
    };
    std::printf("%-52s runs %4zu  min %8.1f  median %8.1f  p90 %8.1f  max %8.1f us", what,
                us.size(), us.front(), at(0.5), at(0.9), us.back());
    if (yardstickUs > 0)
        std::printf("  median %.2f x yardstick", at(0.5) / yardstickUs);
    std::printf("\n");
    std::fflush(stdout);
    return at(0.5);
}

/// Waits, yielding, until `flag` is set.
void spinUntil(const std::atomic<bool> &flag) {
    while (!flag.load())
        std::this_thread::yield();
}

/// A byte written into a pipe at t0, read at t1 by a thread that slept in read().
std::vector<double> pipeWakeUps(int runs) {
    std::vector<double> us;
    for (int i = 0; i < runs; ++i) {
        int ends[2];
        if (::pipe(ends) != 0)
            std::abort();
        std::atomic<bool> reading{false};
        Clock::time_point woke;
        std::thread reader([&] {
            char byte = 0;
            reading = true;
            if (::read(ends[0], &byte, 1) != 1)
                std::abort();
            woke = Clock::now();
        });
        spinUntil(reading);
        // the reader is about to sleep, or sleeps: give it the time a waiter has below
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const Clock::time_point sent = Clock::now();
        if (::write(ends[1], "x", 1) != 1)
            std::abort();
        reader.join();
        us.push_back(microsecondsBetween(sent, woke));
        ::close(ends[0]);
        ::close(ends[1]);
    }
    return us;
}

/// How the waiter waits, and what ends its wait.
enum class Wait {
    InTheKernel,     ///< one that cannot give up; the holder lets go
    OnAWatch,        ///< one that can give up; the holder lets go
    OnAWatchGivenUp, ///< one that can give up, and does
};

/// A waiter in FileLock::acquire that has said it waits; at t0 the holder lets go (or the wait
/// is given up), and acquire returns at t1.
std::vector<double> lockHandOvers(const QString &file, int runs, Wait how) {
    const bool giveUp = how == Wait::OnAWatchGivenUp;
    std::vector<double> us;
    for (int i = 0; i < runs; ++i) {
        ruvo::Problem error;
        std::optional<ruvo::files::FileLock> holder = ruvo::files::FileLock::acquire(file, &error);
        if (!holder) {
            std::fprintf(stderr, "%s\n", qPrintable(ruvo::files::englishText(error)));
            std::exit(1);
        }
        std::atomic<bool> waiting{false};
        std::atomic<bool> cancel{false};
        ruvo::files::LockWait wait;
        wait.waiting = [&](bool now) {
            if (now)
                waiting = true;
        };
        if (how != Wait::InTheKernel)
            wait.cancelled = [&] { return cancel.load(); };
        Clock::time_point returned;
        std::thread waiter([&] {
            ruvo::Problem waitError;
            const auto lock = ruvo::files::FileLock::acquire(file, &waitError, nullptr, wait);
            returned = Clock::now();
            if (lock.has_value() == giveUp)
                std::abort();
        });
        spinUntil(waiting);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const Clock::time_point released = Clock::now();
        if (giveUp)
            cancel = true;
        else
            holder.reset();
        waiter.join();
        us.push_back(microsecondsBetween(released, returned));
    }
    return us;
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("melody.wav"));
    const double yardstick =
        report("yardstick: a thread woken by a byte through a pipe", pipeWakeUps(runs));
    report("a save that cannot give up takes the lock let go",
           lockHandOvers(file, runs, Wait::InTheKernel), yardstick);
    report("a save that can give up takes the lock let go",
           lockHandOvers(file, runs, Wait::OnAWatch), yardstick);
    // a cancel is seen at the waiter's next look, at most LockWait::kCheckMs into its sleep;
    // given 2 ms into the sleep, it ends about 2 ms short of that
    std::printf("a wait given up ends at the waiter's next look, at most %d ms on:\n",
                ruvo::files::LockWait::kCheckMs);
    report("a waiting save gives its wait up",
           lockHandOvers(file, std::max(10, runs / 10), Wait::OnAWatchGivenUp));
    return 0;
}
