#pragma once
// What the leak checks of sanitizer builds skip: leaks of the libraries under the audio output
// and the MIDI ports, not of the program. RtAudio 5.2's PulseAudio device probe
// (RtApiPulse::collectDeviceInfo) leaks records that libpulse allocated; libpulse has no frame
// pointers, so the leak's stack ends in libpulse. RtMidi 5's JACK output leaves the ring buffers
// of its port behind at close (allocated by libjack), and a port whose JACK server has died is
// abandoned on purpose rather than closed (RtMidi's close would wait on the dead server). Qt's
// X11 platform opens a D-Bus connection whose buffer libdbus keeps until the process ends.

namespace ruvo {

/// LeakSanitizer's suppressions, one "leak:PATTERN" a line.
inline constexpr char kLibraryLeakSuppressions[] =
    "leak:libpulse.so\nleak:jack_ringbuffer_create\nleak:RtMidiPortOutput\n"
    "leak:MidiOutJack::initialize\nleak:RtMidiOut::openMidiApi\nleak:libdbus-1.so\n";

} // namespace ruvo
