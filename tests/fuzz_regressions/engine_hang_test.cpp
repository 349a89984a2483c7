// What the fuzzing of the engine led to, kept as tests of their own.
#include "platform/null/null_midi_output.h"
#include "sequencer/out.h"
#include "support/fake_services.h"

#include <gtest/gtest.h>

namespace {

// XO_Stop only clears the playing mode, and the engine reads the mode once per step, before it
// waits for the next one. So a stop that comes during that wait does not cut it short: the
// pending step plays at its time, then the playback ends. The melody run relies on it: each of
// its notes is a playback of one step, so the note whose wait Esc interrupts still sounds. A
// stop can therefore only be as quick as the step time is short; the windows use 50 to 450 ms,
// and `ruvo-cli sequence --step` takes at most a minute.
TEST(EngineStop, StopDuringAWaitLetsThePendingStepPlayThenEnds) {
    ruvo::testing::FakeServices clock;
    ruvo::NullMidiOutput device;
    ruvo::Out xo(device, clock);
    xo.XO_Init(0, -1);
    xo.XO_Temp(1000);
    int notes = 0;
    xo.Note = [&](int) { ++notes; };
    clock.resetYields(); // the playback's yields only
    clock.onYield = [&](const ruvo::testing::YieldPoint &at) {
        if (at.number == 10)
            xo.XO_Stop();
    };
    xo.XO_Load(QStringLiteral("0"), QStringLiteral("0000:3C3E3F40\r\n"));
    xo.XO_Play();
    EXPECT_EQ(notes, 1);             // the pending step played
    EXPECT_LE(clock.yields(), 1010); // and nothing after it: the playback ended with its step
    EXPECT_EQ(xo.XO_Mode(), 0);
    EXPECT_EQ(xo.XO_List(), 1);
}

} // namespace
