// The audio output's threads on a real PulseAudio server: the callback thread and libpulse's
// thread that carries the buffers to the server hand over every buffer at the timing priority
// the system grants, so that a busy machine does not tear the tones.

#include "platform/audio/audio_output.h"
#include "platform/realtime/process_threads.h"
#include "platform/realtime/timing_priority.h"
#include "support/pulse_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sched.h>
#include <thread>

namespace ruvo {
namespace {

/// Silence that notes the scheduling of the thread it is first rendered on.
class SchedulingProbe final : public AudioSource {
public:
    void render(const AudioBlock &) override {
        if (m_seen.load(std::memory_order_acquire))
            return;
        m_scheduling = currentThreadScheduling();
        m_seen.store(true, std::memory_order_release);
    }

    /// The scheduling of the callback thread, once a callback has run (at most two seconds).
    std::optional<ThreadScheduling> awaitScheduling() const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!m_seen.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_seen.load(std::memory_order_acquire) ? m_scheduling : std::nullopt;
    }

private:
    std::atomic<bool> m_seen{false};
    std::optional<ThreadScheduling> m_scheduling;
};

/// A thread's scheduling is what raising it to `granted` gives.
void expectRaisedTo(const ThreadScheduling &scheduling, TimingPriority granted) {
    SCOPED_TRACE(timingPriorityName(granted));
    switch (granted) {
    case TimingPriority::RealTime:
        EXPECT_EQ(scheduling.policy, SCHED_FIFO);
        EXPECT_EQ(scheduling.priority, 1);
        break;
    case TimingPriority::ShortSlice:
        EXPECT_EQ(scheduling.policy, SCHED_OTHER);
        EXPECT_EQ(scheduling.sliceNs, kShortestTimeSliceNs);
        break;
    case TimingPriority::Unchanged:
        EXPECT_EQ(scheduling.policy, SCHED_OTHER);
        break;
    }
}

std::vector<long> threadIds() {
    std::vector<long> ids;
    for (const ProcessThread &thread : processThreads())
        ids.push_back(thread.id);
    return ids;
}

TEST(AudioThread, RendersAtTheTimingPriorityTheSystemGrants) {
    testing::PulseServer server;
    ASSERT_TRUE(server.started());
    server.useInThisProcess();
    // What this process is granted, asked on this thread and given back at once.
    const TimingPriority granted = raiseTimingPriority().kind;
    const std::optional<ThreadScheduling> before = currentThreadScheduling();
    ASSERT_TRUE(before);

    AudioOutput output(QStringLiteral("pulse"));
    ASSERT_TRUE(output.ensureOpen());
    auto probe = std::make_shared<SchedulingProbe>();
    output.addSource(probe);
    const std::optional<ThreadScheduling> rendering = probe->awaitScheduling();
    ASSERT_TRUE(rendering) << "no callback within two seconds";
    expectRaisedTo(*rendering, granted);
    const std::optional<ThreadScheduling> after = currentThreadScheduling();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->policy, before->policy) << "only the callback thread is raised";
    EXPECT_EQ(after->sliceNs, before->sliceNs);
}

TEST(AudioThread, LibpulsesLoopThreadOfTheStreamRunsAtTheGrantedPriority) {
    // libpulse's main loop thread ("threaded-ml") carries the buffers that the callback writes:
    // left at ordinary priority on a busy machine, it let the server's queue run dry inside
    // tones. Only the loop that the stream started is raised.
    testing::PulseServer server;
    ASSERT_TRUE(server.started());
    server.useInThisProcess();
    const TimingPriority granted = raiseTimingPriority().kind;
    const std::vector<long> before = threadIds();

    AudioOutput output(QStringLiteral("pulse"));
    ASSERT_TRUE(output.ensureOpen());
    auto probe = std::make_shared<SchedulingProbe>();
    output.addSource(probe);
    ASSERT_TRUE(probe->awaitScheduling()) << "no callback within two seconds";
    int loops = 0;
    for (const ProcessThread &thread : processThreads()) {
        if (thread.name != "threaded-ml" ||
            std::find(before.begin(), before.end(), thread.id) != before.end())
            continue;
        ++loops;
        const std::optional<ThreadScheduling> scheduling = threadScheduling(thread.id);
        ASSERT_TRUE(scheduling);
        expectRaisedTo(*scheduling, granted);
    }
    EXPECT_EQ(loops, 1) << "the stream's own main loop";
}

} // namespace
} // namespace ruvo
