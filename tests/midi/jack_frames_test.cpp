// The frames JACK MIDI messages are written at: where a message falls in a cycle, the steady
// spacing of the sends whatever the server's frame estimate does, and on a private JACK server
// (CTest runs the OnJack suite under scripts/with-jack) messages sent a measured time apart
// arriving as many frames apart at a receiver in this process, a burst longer than the output's
// queue arriving whole, and sends into a stopped server that give up.

#include "platform/jack/frame_placement.h"
#include "platform/jack/jack_midi_output.h"
#include "support/jack_midi_receiver.h"
#include "support/server_scripts.h"
#include "support/wait_for.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

using namespace ruvo;
using namespace ruvo::testing;

namespace {

constexpr std::uint32_t kPeriod = 256;
constexpr std::uint32_t kRate = 48000;
constexpr std::int64_t kNsPerMs = 1'000'000;

struct OffsetCase {
    const char *what;
    std::uint32_t due;
    std::uint32_t cycleStart;
    std::uint32_t earliest;
    std::optional<std::uint32_t> offset;
};

const OffsetCase kOffsetCases[] = {
    {"inside the cycle", 1100, 1000, 0, 100},
    {"at its first frame", 1000, 1000, 0, 0},
    {"at its last frame", 1255, 1000, 0, 255},
    {"at the next cycle's first frame", 1256, 1000, 0, std::nullopt},
    {"late goes at once", 900, 1000, 0, 0},
    {"late goes after the last one written", 900, 1000, 40, 40},
    {"never before the last one written", 1010, 1000, 40, 40},
    {"a cycle across the wrap of the frame time", 0x10, 0xFFFFFFF0, 0, 0x20},
    {"late across the wrap", 0xFFFFFFF0, 0x10, 0, 0},
    {"due after the wrap, cycle before it", 0x0000F000, 0xFFFFFFF0, 0, std::nullopt},
};

TEST(FramePlacement, OffsetInCycle) {
    for (const OffsetCase &c : kOffsetCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FramePlacement::offsetInCycle(c.due, c.cycleStart, kPeriod, c.earliest),
                  c.offset);
    }
}

/// One send: when, what the server showed then, and the frame it must be written at.
struct Send {
    std::int64_t sentNs;
    std::uint32_t frameNow;
    std::uint32_t firstUnwritten;
    std::uint32_t due;
};

struct PlacementCase {
    const char *what;
    std::vector<Send> sends;
};

// 101 ms is 4848 frames at 48 kHz, 6 ms 288, 1 ms 48.
const PlacementCase kPlacementCases[] = {
    {"the first send one period after the server's frame time, the next ones at their spacing "
     "whatever the server's estimate says",
     {{0, 10000, 10000, 10256},
      {101 * kNsPerMs, 14848 - 40, 14848, 10256 + 4848},
      {202 * kNsPerMs, 19696 + 30, 19696, 10256 + 2 * 4848}}},
    {"sub-frame times round down from the anchor",
     {{5, 10000, 10000, 10256},
      {5 + 20'833, 10000, 10000, 10256},
      {5 + 20'834, 10000, 10000, 10257}}},
    {"a server running ahead moves the anchor just enough for the next cycle to come",
     {{0, 10000, 10000, 10256},
      {6 * kNsPerMs, 10288, 10600, 10600},
      {12 * kNsPerMs, 10576, 10600, 10600 + 288}}},
    {"a server fallen behind (a stall) moves the anchor back to three periods ahead",
     {{0, 10000, 10000, 10256},
      {500 * kNsPerMs, 34000, 10256, 10256 + 3 * 256},
      {506 * kNsPerMs, 34288, 10768, 10256 + 3 * 256 + 288}}},
    {"across the wrap of the frame time",
     {{0, 0xFFFFFF00, 0xFFFFFF00, 0}, {1 * kNsPerMs, 0xFFFFFF30, 0xFFFFFF00, 48}}},
    {"a span of two days counts every frame",
     {{0, 10000, 10000, 10256},
      {kNsPerMs * 2 * 86'400'000, 0, 10256 + 2u * 86'400u * kRate - 256,
       10256 + 2u * 86'400u * kRate}}},
};

TEST(FramePlacement, DueFrameKeepsTheSpacingOfTheSends) {
    for (const PlacementCase &c : kPlacementCases) {
        SCOPED_TRACE(c.what);
        FramePlacement placement;
        for (std::size_t i = 0; i < c.sends.size(); ++i) {
            const Send &send = c.sends[i];
            SCOPED_TRACE("send " + std::to_string(i));
            EXPECT_EQ(placement.dueFrame(send.sentNs,
                                         {send.frameNow, send.firstUnwritten, kPeriod, kRate}),
                      send.due);
        }
    }
}

TEST(FramePlacement, ResetAnchorsAnew) {
    FramePlacement placement;
    EXPECT_EQ(placement.dueFrame(0, {10000, 10000, kPeriod, kRate}), 10256u);
    placement.reset();
    EXPECT_EQ(placement.dueFrame(kNsPerMs, {500, 500, kPeriod, kRate}), 756u);
}

// ---- on a JACK server ----------------------------------------------------------------------

using SteadyClock = std::chrono::steady_clock;

/// A message sent, and the steady times just before and after its send.
struct Sent {
    SteadyClock::time_point before;
    SteadyClock::time_point after;
};

double framesBetween(SteadyClock::time_point from, SteadyClock::time_point to, double rate) {
    return std::chrono::duration<double>(to - from).count() * rate;
}

/// The gaps between the sends, in microseconds: shorter and longer than a period (5333 us at
/// 48 kHz and 256 frames), none a whole number of periods, and the sequencer's 6 and 101 ms.
const int kGapsUs[] = {1700, 7300, 13100, 2900, 6000, 40700, 450, 101000, 3100, 9900};

struct SendRun {
    std::vector<Sent> sent;
    std::vector<JackMidiReceiver::TimedMessage> received;
    int xruns = 0;
};

/// Sends one note-on per gap (and one before the first) from `output` to `input`.
void sendWithGaps(JackMidiOutput &output, JackMidiReceiver &input, SendRun &run) {
    std::uint8_t key = 40;
    const auto send = [&] {
        const std::uint32_t noteOn = 0x640090u | static_cast<std::uint32_t>(key++) << 8;
        Sent sent{SteadyClock::now(), {}};
        ASSERT_TRUE(output.sendShortMessage(noteOn));
        sent.after = SteadyClock::now();
        run.sent.push_back(sent);
    };
    send();
    for (const int gapUs : kGapsUs) {
        // the gap is measured, not trusted: a sleep may overshoot
        std::this_thread::sleep_until(run.sent.back().before + std::chrono::microseconds(gapUs));
        send();
    }
    waitFor(
        [&] {
            for (auto &message : input.takeTimed())
                run.received.push_back(std::move(message));
            return run.received.size() >= run.sent.size();
        },
        std::chrono::seconds(5));
}

/// Index of the output's device whose name is `name`, once it has appeared.
std::optional<int> deviceNamed(JackMidiOutput &output, const std::string &name) {
    std::optional<int> found;
    waitFor([&] {
        const int count = output.deviceCount();
        for (int i = 0; i < count; ++i)
            if (output.deviceName(i).toStdString() == name)
                found = i;
        return found.has_value();
    });
    return found;
}

/// How far the frames between two arrivals are from the frames between their sends, beyond
/// what is not known of the sends' times (the span of each send call) and one frame of
/// rounding; 0 when within.
double framesOff(const Sent &a, const Sent &b, std::uint32_t arrivalA, std::uint32_t arrivalB,
                 double rate) {
    const double sentApart = framesBetween(a.before, b.before, rate);
    const double unknown =
        framesBetween(a.before, a.after, rate) + framesBetween(b.before, b.after, rate) + 1;
    const double arrivedApart = static_cast<std::int32_t>(arrivalB - arrivalA);
    return std::max(0.0, std::abs(arrivedApart - sentApart) - unknown);
}

TEST(JackFramesOnJack, MessagesArriveAsManyFramesApartAsTheyWereSent) {
    ASSERT_TRUE(runByWithJack()) << kNeedsWithJack;
    // "A few frames": well under the 0.05 ms (2.4 frames) the timing goal allows beyond the
    // unknowns; a message written at the start of its cycle is off by up to a period.
    constexpr double kFewFrames = 2;
    JackMidiReceiver input("ruvo-frames-input");
    ASSERT_TRUE(input.ready());
    const double rate = input.sampleRate();
    // A cycle that some client did not finish in time moves the server's frames against the
    // steady clock: on a machine that busy the run is made again, at most three times in all.
    SendRun run;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const int xrunsBefore = input.xruns();
        JackMidiOutput output;
        const std::optional<int> device = deviceNamed(output, input.portName());
        ASSERT_TRUE(device) << "the receiver's port did not appear";
        ASSERT_TRUE(output.open(*device));
        run = {};
        sendWithGaps(output, input, run);
        if (::testing::Test::HasFatalFailure())
            return;
        // The close waits for cycles after the last message's: the server's notice of a late
        // cycle among them has come by then.
        output.close();
        run.xruns = input.xruns() - xrunsBefore;
        if (run.xruns == 0)
            break;
        std::printf("attempt %d: %d late cycles on the server, sent again\n", attempt, run.xruns);
    }
    ASSERT_EQ(run.received.size(), run.sent.size());
    for (std::size_t i = 0; i < run.received.size(); ++i)
        EXPECT_EQ(run.received[i].bytes[1], 40 + i) << "message " << i << " out of order";
    for (std::size_t i = 1; i < run.sent.size(); ++i) {
        const double off = framesOff(run.sent[i - 1], run.sent[i], run.received[i - 1].frame,
                                     run.received[i].frame, rate);
        EXPECT_LE(off, kFewFrames)
            << "gap " << i << " (" << kGapsUs[i - 1] << " us asked, "
            << framesBetween(run.sent[i - 1].before, run.sent[i].before, rate)
            << " frames sent apart) arrived "
            << static_cast<std::int32_t>(run.received[i].frame - run.received[i - 1].frame)
            << " frames apart";
    }
}

// Not among the ThreadSanitizer runs: at its cost the receiver in this process cannot take ten
// thousand messages in a few cycles, and the server drops what it did not take in time.
TEST(JackQueueOnJack, ABurstLongerThanTheQueueArrivesWholeAndInOrder) {
    ASSERT_TRUE(runByWithJack()) << kNeedsWithJack;
    // More than the queue holds, and than a port buffer takes in a cycle: the sends wait for
    // room instead of losing what does not fit (a lost note-off is a hung note).
    constexpr int kMessages = 10000;
    JackMidiReceiver input("ruvo-burst-input");
    ASSERT_TRUE(input.ready());
    JackMidiOutput output;
    const std::optional<int> device = deviceNamed(output, input.portName());
    ASSERT_TRUE(device) << "the receiver's port did not appear";
    ASSERT_TRUE(output.open(*device));
    const auto messageAt = [](int i) {
        return 0x400090u | static_cast<std::uint32_t>(i % 128) << 8 |
               static_cast<std::uint32_t>(i % 16);
    };
    int refused = 0;
    for (int i = 0; i < kMessages; ++i)
        refused += output.sendShortMessage(messageAt(i)) ? 0 : 1;
    EXPECT_EQ(refused, 0);
    std::vector<std::vector<unsigned char>> received;
    waitFor(
        [&] {
            for (auto &message : input.take())
                received.push_back(std::move(message));
            return received.size() >= kMessages;
        },
        std::chrono::seconds(20));
    output.close();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kMessages));
    int wrong = 0;
    for (int i = 0; i < kMessages; ++i) {
        const std::uint32_t m = messageAt(i);
        const std::vector<unsigned char> bytes = {static_cast<unsigned char>(m & 0xFF),
                                                  static_cast<unsigned char>(m >> 8 & 0xFF),
                                                  static_cast<unsigned char>(m >> 16 & 0xFF)};
        wrong += received[static_cast<std::size_t>(i)] == bytes ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0) << "messages out of order or changed";
}

// The server does not run cycles again in time for other tests: this one has a server of its
// own.
TEST(JackStallOnJack, SendsIntoAStoppedServerGiveUpAfterASecond) {
    ASSERT_TRUE(runByWithJack()) << kNeedsWithJack;
    const QString serverPid = qEnvironmentVariable("RUVO_JACK_PID");
    ASSERT_FALSE(serverPid.isEmpty());
    JackMidiReceiver input("ruvo-stall-input");
    ASSERT_TRUE(input.ready());
    JackMidiOutput output;
    const std::optional<int> device = deviceNamed(output, input.portName());
    ASSERT_TRUE(device) << "the receiver's port did not appear";
    ASSERT_TRUE(output.open(*device));
    ASSERT_EQ(QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-STOP"), serverPid}), 0);
    // The queue holds 4096: the first send that finds it full waits a second for a cycle, the
    // ones after it fail at once.
    constexpr int kSends = 4096 + 20;
    int refused = 0;
    const auto start = SteadyClock::now();
    for (int i = 0; i < kSends; ++i)
        refused += output.sendShortMessage(0x400090) ? 0 : 1;
    const auto took = SteadyClock::now() - start;
    ASSERT_EQ(QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-CONT"), serverPid}), 0);
    EXPECT_GE(refused, 1);
    EXPECT_LT(took, std::chrono::seconds(3));
    // Once the server runs again the queue drains and the sends are taken again.
    EXPECT_TRUE(waitFor([&] { return output.sendShortMessage(0x0040B0); }));
    output.close();
}

} // namespace
