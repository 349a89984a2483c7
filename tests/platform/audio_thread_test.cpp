// The audio output's callback thread on a real PulseAudio server: it hands over every buffer
// at the timing priority the system grants, so that a busy machine does not tear the tones.

#include "platform/audio/audio_output.h"
#include "platform/realtime/timing_priority.h"
#include "support/pulse_server.h"

#include <gtest/gtest.h>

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
    SCOPED_TRACE(timingPriorityName(granted));
    switch (granted) {
    case TimingPriority::RealTime:
        EXPECT_EQ(rendering->policy, SCHED_FIFO);
        EXPECT_EQ(rendering->priority, 1);
        break;
    case TimingPriority::ShortSlice:
        EXPECT_EQ(rendering->policy, SCHED_OTHER);
        EXPECT_EQ(rendering->sliceNs, kShortestTimeSliceNs);
        break;
    case TimingPriority::Unchanged:
        EXPECT_EQ(rendering->policy, SCHED_OTHER);
        break;
    }
    const std::optional<ThreadScheduling> after = currentThreadScheduling();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->policy, before->policy) << "only the callback thread is raised";
    EXPECT_EQ(after->sliceNs, before->sliceNs);
}

} // namespace
} // namespace ruvo
