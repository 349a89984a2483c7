// The stop signals caught in this process: what a signal leaves for the program's own thread
// (the flag, a readable pipe, a wait cut short), a signal ignored from the start kept ignored,
// the same signal again ending the program, and the handling given back at the end.

#include "platform/realtime/stop_signals.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>

namespace ruvo {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1;
}

void countSignal(int) {}

TEST(StopSignals, ASignalIsLeftForTheProgramsThread) {
    StopSignals stop;
    EXPECT_EQ(stop.received(), 0);
    EXPECT_FALSE(readable(stop.readFd()));
    const Clock::time_point before = Clock::now();
    EXPECT_TRUE(stop.sleepUntil(before + 20ms)) << "an undisturbed wait lasts";
    EXPECT_GE(Clock::now() - before, 20ms);

    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(stop.received(), SIGTERM);
    EXPECT_EQ(StopSignals::caught(), SIGTERM);
    EXPECT_TRUE(readable(stop.readFd()));
    const Clock::time_point cut = Clock::now();
    EXPECT_FALSE(stop.sleepUntil(cut + 60s));
    EXPECT_LT(Clock::now() - cut, 1s) << "a wait after the signal ends at once";
    // SIGINT still has its handler: only the first signal is kept
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_EQ(stop.received(), SIGTERM);
}

TEST(StopSignals, IgnoredSignalsStayIgnoredAndTheOldHandlingComesBack) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction own {};
    own.sa_handler = &countSignal;
    struct sigaction savedHup {
    }, savedTerm{};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &savedHup), 0);
    ASSERT_EQ(::sigaction(SIGTERM, &own, &savedTerm), 0);
    {
        StopSignals stop;
        // as under nohup: the hang-up goes by unnoticed
        ASSERT_EQ(::raise(SIGHUP), 0);
        EXPECT_EQ(stop.received(), 0);
        EXPECT_FALSE(readable(stop.readFd()));
    }
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &countSignal);
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::sigaction(SIGHUP, &savedHup, nullptr);
    ::sigaction(SIGTERM, &savedTerm, nullptr);
}

TEST(StopSignalsDeathTest, TheSameSignalAgainAndEndByEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StopSignals stop;
            ::raise(SIGINT);
            ::raise(SIGINT); // an orderly end that hangs: the second Ctrl-C ends it
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_EXIT(
        {
            StopSignals stop;
            ::raise(SIGHUP);
            std::_Exit(stop.received() == SIGHUP ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(StopSignals::endBy(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
}

} // namespace
} // namespace ruvo
