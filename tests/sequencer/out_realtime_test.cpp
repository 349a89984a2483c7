// Out on the real services: window events run inside the step wait, so a stop or the closing
// of the owner reaches a playback in progress. No assertion depends on how fast the machine is.

#include "platform/realtime/realtime_sound_services.h"
#include "platform/realtime/steady_step_timing.h"
#include "platform/realtime/timing_priority.h"
#include "sequencer_rig.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <sched.h>

namespace ruvo::testing {
namespace {

QString silentSteps(int count) {
    // Two dots per step after a mode 0 header give a playback of the wanted length that sends no
    // notes.
    return QStringLiteral("0000:") + QString(2 * count, u'.');
}

// The parameter chooses the wait: true installs RealtimeStepTiming, false keeps the timing that
// Out starts with. Each test therefore runs against both.
class OutRealTime : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam())
            xo->setStepTiming(std::make_shared<RealtimeStepTiming>());
        xo->XO_Init(0, -1);
        xo->XO_Temp(20);
        xo->Tact = [this](int) { ++steps; };
    }

    RealtimeSoundServices services;
    TraceLog log{[this](const QString &line) { lines << line; }};
    TraceMidiOutput midi{services, log};
    std::unique_ptr<Out> xo = std::make_unique<Out>(midi, services);
    QStringList lines;
    int steps = 0;
};

TEST_P(OutRealTime, StopFromAWindowEventEndsThePlayback) {
    xo->XO_Load(QStringLiteral("0"), silentSteps(100000));
    // The timer can fire only if the wait processes window events. At 20 ms a step the whole
    // playback would last over half an hour, so returning soon depends on the stop getting
    // through.
    QTimer::singleShot(100, [this] { xo->XO_Stop(); });
    xo->XO_Play();
    EXPECT_GE(steps, 1);
    EXPECT_LT(steps, 100000);
    EXPECT_EQ(xo->XO_List(), 1);
    EXPECT_EQ(xo->XO_Mode(), 0);
}

TEST_P(OutRealTime, OwnerDestroyedByAWindowEventEndsThePlayback) {
    xo->XO_Load(QStringLiteral("0"), silentSteps(100000));
    QTimer::singleShot(100, [this] { xo.reset(); });
    xo->XO_Play();
    EXPECT_EQ(xo, nullptr);
    EXPECT_LT(steps, 100000);
}

TEST_P(OutRealTime, PlaysTheSameMessagesAsOnTheVirtualClock) {
    const QString data = QStringLiteral("1071:30..32\r\n9000:2a2a2a");
    xo->XO_Temp(5);
    xo->XO_Loud(100);
    xo->XO_Load(QStringLiteral("0,0"), data);
    // Only the messages of the playback may remain for the comparison; the tact handler of this
    // fixture counts steps and writes no line.
    lines.clear();
    xo->XO_Play();
    SequencerRig rig(false);
    rig.play(QStringLiteral("0,0"), data);
    QStringList real;
    for (const QString &line : lines)
        real << line.section(u' ', 1);
    EXPECT_EQ(real, rig.messages());
    EXPECT_EQ(steps, 6);
}

TEST(OutRealTimePriority, ThePlaybackRunsWithTheGrantedPriorityAndEndsWithout) {
    RealtimeSoundServices services;
    TraceLog log{[](const QString &) {}};
    TraceMidiOutput midi{services, log};
    Out xo(midi, services);
    xo.setStepTiming(std::make_shared<RealtimeStepTiming>());
    xo.XO_Init(0, -1);
    xo.XO_Temp(2);
    const auto policy = [] { return currentThreadScheduling().value().policy; };
    const int before = policy();
    // The system may refuse real-time scheduling, so the test asks for it once itself. The answer
    // decides whether SCHED_FIFO or the unchanged policy is expected during the playback.
    const bool realTimeGranted = raiseTimingPriority().kind == TimingPriority::RealTime;
    int during = -1;
    xo.Tact = [&during, policy](int step) {
        // By step 2 the playback has been through several waits, so a priority raised in the first
        // of them is in force when the policy is read.
        if (step == 2)
            during = policy();
    };
    xo.XO_Load(QStringLiteral("0"), silentSteps(4));
    xo.XO_Play();
    EXPECT_EQ(during, realTimeGranted ? SCHED_FIFO : before);
    EXPECT_EQ(policy(), before);
}

INSTANTIATE_TEST_SUITE_P(Waits, OutRealTime, ::testing::Bool(), [](const auto &info) {
    return info.param ? std::string("SleepingWait") : std::string("BusyPoll");
});

} // namespace
} // namespace ruvo::testing
