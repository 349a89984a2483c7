// The timing priority of the step wait on the real kernel: what is granted, that it is given
// back, and that an unprivileged user gets what the system allows and gets back out of it.

#include "platform/realtime/timing_priority.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ruvo {
namespace {

ThreadScheduling threadScheduling() {
    const std::optional<ThreadScheduling> now = currentThreadScheduling();
    EXPECT_TRUE(now.has_value());
    return now.value_or(ThreadScheduling{});
}

/// What the calling thread's scheduling says of a granted kind.
bool looksGranted(TimingPriority kind) {
    const ThreadScheduling now = threadScheduling();
    switch (kind) {
    case TimingPriority::RealTime:
        return now.policy == SCHED_FIFO && now.priority == 1;
    case TimingPriority::ShortSlice:
        return now.policy == SCHED_OTHER && now.sliceNs == kShortestTimeSliceNs;
    case TimingPriority::Unchanged:
        break;
    }
    return now.policy == SCHED_OTHER && now.sliceNs != kShortestTimeSliceNs;
}

TEST(TimingPriority, EachKindIsWhatTheThreadGetsAndItIsGivenBack) {
    const ThreadScheduling before = threadScheduling();
    const int slackBefore = prctl(PR_GET_TIMERSLACK);
    for (const TimingPriority best :
         {TimingPriority::RealTime, TimingPriority::ShortSlice, TimingPriority::Unchanged}) {
        SCOPED_TRACE(timingPriorityName(best));
        RaisedTimingPriority raised = raiseTimingPriority(best);
        EXPECT_LE(static_cast<int>(raised.kind), static_cast<int>(best));
        EXPECT_TRUE(looksGranted(raised.kind));
        // a thread that tried and stays ordinary sleeps with the finest slack (a real-time
        // thread has none: the kernel sees to that)
        if (raised.kind != TimingPriority::RealTime) {
            EXPECT_EQ(prctl(PR_GET_TIMERSLACK),
                      best != TimingPriority::Unchanged ? 1 : slackBefore);
        }
        raised.restore.reset();
        EXPECT_EQ(prctl(PR_GET_TIMERSLACK), slackBefore);
        const ThreadScheduling after = threadScheduling();
        EXPECT_EQ(after.policy, before.policy);
        EXPECT_EQ(after.priority, before.priority);
        EXPECT_EQ(after.nice, before.nice);
        EXPECT_EQ(after.sliceNs, before.sliceNs);
    }
}

TEST(TimingPriority, ThreadAlreadyAboveOrdinaryKeepsItsOwn) {
    std::thread([] {
        const sched_param higher{.sched_priority = 5};
        if (pthread_setschedparam(pthread_self(), SCHED_RR, &higher) != 0)
            GTEST_SKIP() << "this process may not run a thread at real-time priority";
        RaisedTimingPriority raised = raiseTimingPriority();
        EXPECT_EQ(raised.kind, TimingPriority::Unchanged);
        raised.restore.reset();
        const ThreadScheduling now = threadScheduling();
        EXPECT_EQ(now.policy, SCHED_RR);
        EXPECT_EQ(now.priority, 5);
    }).join();
}

TEST(TimingPriority, GivenBackToTheRaisedThreadFromAnyThread) {
    RaisedTimingPriority raised = raiseTimingPriority();
    if (raised.kind == TimingPriority::Unchanged)
        GTEST_SKIP() << "this system grants no timing priority";
    std::thread([&raised] { raised.restore.reset(); }).join();
    EXPECT_TRUE(looksGranted(TimingPriority::Unchanged));
}

TEST(TimingPriority, ChildProcessesStartWithOrdinaryScheduling) {
    RaisedTimingPriority raised = raiseTimingPriority();
    const pid_t child = fork();
    if (child == 0)
        _exit(sched_getscheduler(0) == SCHED_OTHER ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

/// Runs `check` in a child process as an unprivileged user with the given real-time limit;
/// the child's exit code is what `check` returns.
int asUnprivilegedUser(rlim_t realTimeLimit, int (*check)()) {
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{realTimeLimit, realTimeLimit};
        if (setrlimit(RLIMIT_RTPRIO, &limit) != 0)
            _exit(90);
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(91);
        _exit(check());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 99;
    return WEXITSTATUS(status);
}

TEST(TimingPriority, UnprivilegedUserWithoutRealTimeLimitGetsNoRealTime) {
    EXPECT_EQ(asUnprivilegedUser(0,
                                 [] {
                                     RaisedTimingPriority raised = raiseTimingPriority();
                                     if (raised.kind == TimingPriority::RealTime)
                                         return 1;
                                     if (!looksGranted(raised.kind))
                                         return 2;
                                     raised.restore.reset();
                                     return looksGranted(TimingPriority::Unchanged) ? 0 : 3;
                                 }),
              0);
}

TEST(TimingPriority, UnprivilegedUserWithRealTimeLimitGetsItAndGetsBackOut) {
    // Leaving real time with the reset-on-fork flag set is refused to an unprivileged thread
    // that tries to clear the flag: the way back must keep it.
    constexpr int kLimitRefused = 90;
    const int result = asUnprivilegedUser(1, [] {
        RaisedTimingPriority raised = raiseTimingPriority();
        if (raised.kind != TimingPriority::RealTime)
            return 1;
        raised.restore.reset();
        return sched_getscheduler(0) == SCHED_OTHER ? 0 : 2;
    });
    if (result == kLimitRefused)
        GTEST_SKIP() << "raising the real-time limit needs CAP_SYS_RESOURCE, which is missing";
    EXPECT_EQ(result, 0);
}

} // namespace
} // namespace ruvo
