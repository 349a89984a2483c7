#include "platform/realtime/timing_priority.h"

#include <cstdint>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ruvo {

namespace {

/// The kernel's scheduling attributes, first version of the layout (48 bytes), which every
/// kernel since 3.14 accepts.
struct SchedulingAttributes {
    std::uint32_t size = sizeof(SchedulingAttributes);
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtimeNs = 0; // for ordinary threads: the requested time slice
    std::uint64_t deadlineNs = 0;
    std::uint64_t periodNs = 0;
};
static_assert(sizeof(SchedulingAttributes) == 48);

constexpr std::uint64_t kResetOnFork = 0x01;
constexpr std::uint32_t kLowestRealTimePriority = 1;

bool readAttributes(pid_t thread, SchedulingAttributes &attributes) {
    return syscall(SYS_sched_getattr, thread, &attributes, sizeof attributes, 0) == 0;
}

bool writeAttributes(pid_t thread, SchedulingAttributes attributes) {
    attributes.size = sizeof attributes;
    return syscall(SYS_sched_setattr, thread, &attributes, 0) == 0;
}

bool tryRealTime(pid_t thread) {
    SchedulingAttributes wanted;
    wanted.policy = SCHED_FIFO;
    wanted.priority = kLowestRealTimePriority;
    wanted.flags = kResetOnFork;
    return writeAttributes(thread, wanted);
}

/// Threads the kernel schedules by time share; anything else already runs above them.
bool isOrdinary(std::uint32_t policy) {
    return policy == SCHED_OTHER || policy == SCHED_BATCH || policy == SCHED_IDLE;
}

bool tryShortSlice(pid_t thread, const SchedulingAttributes &before) {
    SchedulingAttributes wanted;
    wanted.policy = SCHED_OTHER;
    wanted.nice = before.nice;
    wanted.runtimeNs = kShortestTimeSliceNs;
    wanted.flags = kResetOnFork;
    if (!writeAttributes(thread, wanted))
        return false;
    // Older kernels accept the request and ignore the slice; they report no slice back.
    SchedulingAttributes now;
    return readAttributes(thread, now) && now.runtimeNs == kShortestTimeSliceNs;
}

/// The attributes to give back. An ordinary thread reports its current slice, which would
/// become a fixed one if written back: nothing in the program sets a slice of its own, so
/// the kernel's default is what the thread had.
SchedulingAttributes toRestore(SchedulingAttributes before) {
    if (isOrdinary(before.policy))
        before.runtimeNs = 0;
    before.flags = 0;
    return before;
}

/// Once set, the reset-on-fork flag may only be cleared with privilege: without it, the way
/// back keeps the flag rather than leave the thread raised.
void restoreAttributes(pid_t thread, SchedulingAttributes restore) {
    if (writeAttributes(thread, restore))
        return;
    restore.flags = kResetOnFork;
    writeAttributes(thread, restore);
}

/// Gives the calling thread's sleeps the finest timer slack (1 ns) and returns the slack it had;
/// 0 when it could not be changed. Only the thread itself may change its slack.
int finestTimerSlack() {
    const int before = prctl(PR_GET_TIMERSLACK);
    if (before <= 0 || prctl(PR_SET_TIMERSLACK, 1UL) != 0)
        return 0;
    return before;
}

/// Raises an ordinary `thread` to the best kind granted, trying nothing better than `best`.
TimingPriority grantBest(pid_t thread, const SchedulingAttributes &before, TimingPriority best) {
    TimingPriority granted = TimingPriority::Unchanged;
    if (best == TimingPriority::RealTime && tryRealTime(thread))
        granted = TimingPriority::RealTime;
    else if (best != TimingPriority::Unchanged && tryShortSlice(thread, before))
        granted = TimingPriority::ShortSlice;
    if (granted == TimingPriority::Unchanged)
        restoreAttributes(thread, toRestore(before)); // a refused slice may have half applied
    return granted;
}

} // namespace

RaisedTimingPriority raiseTimingPriority(TimingPriority best) {
    const pid_t thread = gettid();
    SchedulingAttributes before;
    if (best == TimingPriority::Unchanged || !readAttributes(thread, before) ||
        !isOrdinary(before.policy))
        return {};
    const TimingPriority granted = grantBest(thread, before, best);
    const bool raised = granted != TimingPriority::Unchanged;
    // A real-time thread's sleeps have no timer slack; an ordinary one's end up to 50 us late
    // by default, half of the step wait's polled stretch. Any thread may lower its own.
    const int slackBefore = granted == TimingPriority::RealTime ? 0 : finestTimerSlack();
    if (!raised && slackBefore == 0)
        return {};
    const SchedulingAttributes restore = toRestore(before);
    return {granted, std::shared_ptr<void>(nullptr, [thread, raised, restore, slackBefore](void *) {
                if (raised)
                    restoreAttributes(thread, restore);
                if (slackBefore > 0 && gettid() == thread)
                    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slackBefore));
            })};
}

TimingPriority raiseLibraryThreadTimingPriority(long threadId, TimingPriority best) {
    const auto thread = static_cast<pid_t>(threadId);
    SchedulingAttributes before;
    if (best == TimingPriority::Unchanged || !readAttributes(thread, before) ||
        !isOrdinary(before.policy))
        return TimingPriority::Unchanged;
    return grantBest(thread, before, best);
}

std::optional<ThreadScheduling> threadScheduling(long threadId) {
    SchedulingAttributes now;
    if (!readAttributes(static_cast<pid_t>(threadId), now))
        return std::nullopt;
    return ThreadScheduling{static_cast<int>(now.policy), static_cast<int>(now.priority), now.nice,
                            now.runtimeNs};
}

std::optional<ThreadScheduling> currentThreadScheduling() {
    return threadScheduling(gettid());
}

const char *timingPriorityName(TimingPriority kind) {
    switch (kind) {
    case TimingPriority::RealTime:
        return "real-time priority";
    case TimingPriority::ShortSlice:
        return "short time slice";
    case TimingPriority::Unchanged:
        break;
    }
    return "ordinary scheduling";
}

} // namespace ruvo
