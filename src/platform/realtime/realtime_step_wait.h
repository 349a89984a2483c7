#pragma once
// The sequencer's step wait in real time, as the programs use it.

namespace ruvo {

class Out;

/// The steady-clock wait of `xo` with short sleeps between polls, and for every playback the
/// best timing priority the system grants to the playing thread, given back when the
/// playback ends.
void useRealtimeStepWait(Out &xo);

} // namespace ruvo
