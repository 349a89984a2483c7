#pragma once
// What the server scripts (scripts/with-jack, scripts/with-pulseaudio) tell the command they
// run, for the tests that CTest runs under them.

#include <QtGlobal>

namespace ruvo::testing {

/// True when scripts/with-jack runs this process: its JACK server is the default one, its
/// folder in RUVO_JACK_DIR, its process id in RUVO_JACK_PID.
inline bool runByWithJack() {
    return !qEnvironmentVariableIsEmpty("RUVO_JACK_DIR");
}

/// True when scripts/with-pulseaudio runs this process: PULSE_SERVER names its server, its
/// folder is in RUVO_PULSE_DIR.
inline bool runByWithPulseAudio() {
    return !qEnvironmentVariableIsEmpty("RUVO_PULSE_DIR");
}

/// The failure of a server test run without its script.
inline constexpr char kNeedsWithJack[] =
    "needs the private JACK server of scripts/with-jack (ctest runs it so)";
inline constexpr char kNeedsWithPulseAudio[] =
    "needs the private PulseAudio server of scripts/with-pulseaudio (ctest runs it so)";

} // namespace ruvo::testing
