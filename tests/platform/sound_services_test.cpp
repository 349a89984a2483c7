// The timing services: the virtual clock and the tracer that tests and --virtual-clock use,
// and the real clock, sleep and yield.

#include "platform/realtime/realtime_sound_services.h"
#include "platform/trace/trace_log.h"
#include "platform/trace/tracing_sound_services.h"
#include "platform/virtual/virtual_sound_services.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <limits>
#include <thread>

namespace ruvo {
namespace {

// Each expected reading is the running sum of what was asked for so far: 1 for the yield, 1 + 250
// = 251 after the sleep, 251 + 500 = 751 after the first tone and 751 + 125 = 876 after the
// second. No real time is waited for, so the readings can be compared exactly.
TEST(VirtualSoundServices, MovesOnlyByYieldsSleepsAndTones) {
    VirtualSoundServices services;
    EXPECT_EQ(services.clockMs(), 0u);
    EXPECT_EQ(services.clockMs(), 0u) << "reading the clock does not move it";
    services.yield();
    EXPECT_EQ(services.clockMs(), 1u);
    services.sleep(250);
    EXPECT_EQ(services.clockMs(), 251u);
    services.tone(440, 500);
    EXPECT_EQ(services.clockMs(), 751u);
    services.tone(20, 125); // a tone the speaker cannot sound still takes its time
    EXPECT_EQ(services.clockMs(), 876u);
    // A negative duration added to the unsigned reading would turn the clock back, so the loop
    // puts 0 and negatives through both calls and expects 876 to stand.
    for (int ms : {0, -1, -500}) {
        services.sleep(ms);
        services.tone(440, ms);
    }
    EXPECT_EQ(services.clockMs(), 876u) << "durations of 0 or less take no time";
}

TEST(VirtualSoundServices, WrapsRoundAfterTwoToThe32Milliseconds) {
    // This is 4294967293: two yields reach the largest 32-bit value and the third lands on 0.
    constexpr std::uint32_t kNearEnd = std::numeric_limits<std::uint32_t>::max() - 2;
    VirtualSoundServices services(kNearEnd);
    const std::uint32_t start = services.clockMs();
    services.yield();
    services.yield();
    EXPECT_EQ(services.clockMs(), std::numeric_limits<std::uint32_t>::max());
    services.yield();
    EXPECT_EQ(services.clockMs(), 0u);
    services.sleep(100);
    EXPECT_EQ(services.clockMs(), 100u);
    // Callers take differences modulo 2^32.
    EXPECT_EQ(static_cast<std::uint32_t>(services.clockMs() - start), 103u);
    services.setClock(kNearEnd);
    // Three of the 10 ms bring the reading from 4294967293 round to 0 and the other seven leave it
    // at 7, so a single long step wraps just as single yields do.
    services.tone(440, 10);
    EXPECT_EQ(services.clockMs(), 7u);
}

TEST(TracingSoundServices, WritesEachToneAndSleepWithTheClockWhenItStarts) {
    VirtualSoundServices clock;
    // The callback keeps a reference to this vector, so it is declared before the log and outlives
    // it.
    std::vector<QString> lines;
    TraceLog log([&](const QString &line) { lines.push_back(line); });
    TracingSoundServices traced(clock, log);

    traced.tone(440, 500);
    // The yield writes no line but still moves the clock by 1 ms, which is why the sleep below is
    // stamped 501 and not 500.
    traced.yield();
    traced.sleep(250);
    traced.tone(185, 125);
    // A call that takes no time is still logged: the trace shows what was asked for, not only what
    // moved the clock.
    traced.sleep(0);
    EXPECT_EQ(traced.clockMs(), 876u);
    EXPECT_EQ(clock.clockMs(), 876u) << "the tracer keeps the underlying clock";
    const std::vector<QString> expected{"0 tone 440 500", "501 sleep 250", "751 tone 185 125",
                                        "876 sleep 0"};
    EXPECT_EQ(lines, expected);
}

TEST(TracingSoundServices, WritesTheClockReadingAcrossTheWrapAround) {
    // The clock starts at 4294967196, exactly 100 ms before the wrap, so the first tone is stamped
    // with that value and the second with 0.
    VirtualSoundServices clock(std::numeric_limits<std::uint32_t>::max() - 99);
    std::vector<QString> lines;
    TraceLog log([&](const QString &line) { lines.push_back(line); });
    TracingSoundServices traced(clock, log);
    traced.tone(440, 100);
    traced.tone(20, 5);
    const std::vector<QString> expected{"4294967196 tone 440 100", "0 tone 20 5"};
    EXPECT_EQ(lines, expected);
}

// Stands in for a speaker: it notes each request and returns at once with a fixed answer. True
// tells the services that the sink has spent the tone's time, false that nothing sounded and the
// services must wait it out themselves.
class CountingToneSink final : public ToneSink {
public:
    explicit CountingToneSink(bool sounds) : m_sounds(sounds) {}
    bool playTone(int hz, int ms, const std::function<bool()> &) override {
        calls.push_back({hz, ms});
        return m_sounds;
    }
    std::vector<std::pair<int, int>> calls;

private:
    bool m_sounds;
};

TEST(RealtimeSoundServices, ClockWrapsRoundAndDifferencesStayRight) {
    constexpr std::uint32_t kNearEnd = std::numeric_limits<std::uint32_t>::max() - 4;
    RealtimeSoundServices services(nullptr, kNearEnd);
    const std::uint32_t start = services.clockMs();
    // The clock runs on from construction and is 5 ms from the wrap, so this holds only while the
    // first reading follows promptly.
    EXPECT_GE(start, kNearEnd) << "it starts where it was told";
    services.sleep(30);
    const std::uint32_t later = services.clockMs();
    EXPECT_LT(later, start) << "the reading has wrapped round";
    EXPECT_GE(static_cast<std::uint32_t>(later - start), 30u);
}

TEST(RealtimeSoundServices, ClockNeverGoesBackAndSleepsAtLeastTheirTime) {
    RealtimeSoundServices services;
    QElapsedTimer wall;
    wall.start();
    std::uint32_t previous = services.clockMs();
    for (int i = 0; i < 5; ++i) {
        services.sleep(10);
        const std::uint32_t now = services.clockMs();
        EXPECT_GE(now - previous, 10u);
        previous = now;
    }
    EXPECT_GE(wall.elapsed(), 50);
    // For durations of 0 or less the test asks only that the calls return.
    services.sleep(0);
    services.sleep(-10);
}

TEST(RealtimeSoundServices, AToneThatCannotSoundIsSilenceOfItsDuration) {
    CountingToneSink rejecting(false);
    RealtimeSoundServices services(&rejecting);
    QElapsedTimer wall;
    wall.start();
    // The sink refuses without waiting, so the 120 ms measured here can only come from the
    // services.
    services.tone(20, 120);
    EXPECT_GE(wall.elapsed(), 120);
    ASSERT_EQ(rejecting.calls.size(), 1u);
    EXPECT_EQ(rejecting.calls[0], std::make_pair(20, 120));

    CountingToneSink sounding(true);
    RealtimeSoundServices withSpeaker(&sounding);
    withSpeaker.tone(440, 500); // the sink has waited; the services add nothing
    withSpeaker.tone(440, 0);
    EXPECT_EQ(sounding.calls.size(), 1u) << "a tone of no duration does not reach the sink";

    // With no sink at all the services wait out the tone in the same way as after a refusal.
    RealtimeSoundServices noSpeaker;
    wall.restart();
    noSpeaker.tone(440, 60);
    EXPECT_GE(wall.elapsed(), 60);
}

TEST(RealtimeSoundServices, YieldRunsEveryPendingEventAndTheirHandlersLongOperations) {
    RealtimeSoundServices services;
    int ran = 0;
    int nested = 0;
    for (int i = 0; i < 5; ++i)
        QTimer::singleShot(0, qApp, [&] { ++ran; });
    // The queued connection matters: qApp lives in this thread, and a direct call would run the
    // handler here, before the outer yield that is under test.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            // A handler that starts a long operation of its own, which yields in turn.
            for (int i = 0; i < 3; ++i) {
                // These yields run inside the outer one, so yielding has to be re-entrant. The
                // lambdas hold references to the test's locals, which is fine because they finish
                // before the test returns.
                services.yield();
                ++nested;
            }
        },
        Qt::QueuedConnection);
    services.yield();
    EXPECT_EQ(ran, 5);
    EXPECT_EQ(nested, 3) << "the nested operation finished before the yield returned";
}

TEST(RealtimeSoundServices, YieldDeliversEventsPostedFromAnotherThread) {
    RealtimeSoundServices services;
    bool delivered = false;
    std::thread poster([&] {
        QMetaObject::invokeMethod(
            qApp, [&] { delivered = true; }, Qt::QueuedConnection);
    });
    // Joining first guarantees that the event is in the queue, so one yield must be enough. The
    // lambda itself runs in this thread during that yield, so the plain bool needs no locking.
    poster.join();
    services.yield();
    EXPECT_TRUE(delivered);
}

TEST(RealtimeSoundServices, YieldOffTheEventThreadDoesNothing) {
    RealtimeSoundServices services;
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&] { ran = true; }, Qt::QueuedConnection);
    std::thread other([&] { services.yield(); });
    other.join();
    EXPECT_FALSE(ran) << "another thread must not dispatch the window thread's events";
    // The same event arrives as soon as the right thread yields, which shows that it was pending
    // all along and that the check above did not pass for lack of an event.
    services.yield();
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace ruvo
