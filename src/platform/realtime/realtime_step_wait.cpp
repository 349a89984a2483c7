/*
 * Sets the steady wait, then a priority hook that hands over only the restore handle.
 */
#include "platform/realtime/realtime_step_wait.h"

#include "platform/realtime/timing_priority.h"
#include "sequencer/out.h"

namespace ruvo {

void useRealtimeStepWait(Out &xo) {
    useSteadyStepWait(xo);
    xo.setWaitPriority([] { return raiseTimingPriority().restore; });
}

} // namespace ruvo
