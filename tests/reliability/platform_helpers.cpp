// The private PulseAudio server of the platform tests, built into this test program as well.
#include "platform/pulse_server.cpp"
#include "platform/signal_analysis.cpp"
