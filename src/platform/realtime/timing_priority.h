#pragma once
// Scheduling of a thread that must wake on time: the sequencer's step wait sleeps between
// polls, and on a busy machine the kernel may leave a woken thread behind others for
// milliseconds, which is heard as a late note.

#include <cstdint>
#include <memory>
#include <optional>

namespace ruvo {

enum class TimingPriority {
    Unchanged,  // the thread keeps the scheduling it had
    ShortSlice, // an ordinary thread with the shortest time slice, woken ahead of long ones
                // (Linux 6.12 and later, no privilege needed)
    RealTime,   // the lowest real-time priority, below sound servers (needs the rtprio limit
                // or the privilege to raise priorities)
};

struct RaisedTimingPriority {
    TimingPriority kind = TimingPriority::Unchanged;
    /// Gives the thread its previous scheduling back when the last copy is released, on
    /// whichever thread that happens.
    std::shared_ptr<void> restore;
};

/// Raises the calling thread to the best kind that the system grants, trying nothing better
/// than `best`. A thread that stays ordinary (short slice or none granted) gets the finest
/// timer slack instead of the default 50 us, so that its sleeps end closer to their time;
/// `restore`, released on the same thread, gives that back too. Child processes start with ordinary
/// scheduling whatever was granted. A thread that already runs above ordinary ones (real-time or
/// deadline, such as a sound server's process thread) keeps its own scheduling: Unchanged.
RaisedTimingPriority raiseTimingPriority(TimingPriority best = TimingPriority::RealTime);

/// Raises the thread `threadId` of this process (its kernel id) as raiseTimingPriority raises
/// the calling one, for a thread that a library starts and ends with what it serves: nothing
/// gives its scheduling back (by then the id may name another thread), and its timer slack,
/// which only the thread itself may change, stays as it is. Returns what was granted.
TimingPriority raiseLibraryThreadTimingPriority(long threadId,
                                                TimingPriority best = TimingPriority::RealTime);

const char *timingPriorityName(TimingPriority kind);

/// The time slice an ordinary thread asks for with TimingPriority::ShortSlice.
constexpr std::uint64_t kShortestTimeSliceNs = 100'000;

/// The calling thread's scheduling as the kernel reports it; nullopt when it cannot be read.
struct ThreadScheduling {
    int policy = 0;   // SCHED_OTHER, SCHED_FIFO, ... (no flags)
    int priority = 0; // real-time priority, 0 for ordinary threads
    int nice = 0;
    std::uint64_t sliceNs = 0; // ordinary threads on kernels that report it
};
std::optional<ThreadScheduling> currentThreadScheduling();
/// The same of the thread `threadId` of this process (its kernel id).
std::optional<ThreadScheduling> threadScheduling(long threadId);

} // namespace ruvo
