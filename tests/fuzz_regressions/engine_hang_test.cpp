// Faults the fuzzing of the engine led to, kept as tests of their own. A test named DISABLED_
// shows a fault that is still open; it is enabled once the engine is mended.
#include "platform/null/null_midi_output.h"
#include "platform/virtual/virtual_sound_services.h"
#include "sequencer/out.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Open fault: a stop (XO_Stop, XO_Mode(0) or XO_Close) that comes while the engine waits for
// the next step does not end the wait. Out::WaitForStep loops until the step is due whatever
// the mode, so with a long step time (XO_Temp accepts any number; `ruvo-cli sequence --step`
// passes it on) the playback goes on for the whole step after the stop, up to 24.8 days for
// INT_MAX. The stop should end the wait at the next poll.
TEST(EngineStop, DISABLED_StopDuringALongStepWaitEndsThePlayback) {
    for (int stepMs : {1000000, INT_MAX}) {
        ruvo::VirtualSoundServices clock;
        ruvo::NullMidiOutput device;
        ruvo::Out xo(device, clock);
        xo.XO_Init(0, -1);
        xo.XO_Temp(stepMs);
        long long yields = 0;
        clock.setYieldHook([&](std::uint32_t) {
            if (++yields == 10)
                xo.XO_Stop();
            if (yields == 20000) // beyond any sane wait: give up rather than hang the test
                xo.XO_Temp(0);
        });
        xo.XO_Load(QStringLiteral("0"), QStringLiteral("0000:3C3E3F40\r\n"));
        xo.XO_Play();
        EXPECT_LE(yields, 100) << "step " << stepMs << " ms: the wait went on after the stop";
        EXPECT_EQ(xo.XO_Mode(), 0);
    }
}

} // namespace
