// The private PulseAudio server, its monitor recorder and the signal measurements of the
// platform tests, built into this test program as well.
#include "platform/pulse_server.cpp"
#include "platform/signal_analysis.cpp"
