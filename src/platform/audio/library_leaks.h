#pragma once
// What the leak checks of sanitizer builds skip: leaks of the libraries under the audio output
// and the MIDI ports, not of the program. RtAudio 5.2's PulseAudio device probe
// (RtApiPulse::collectDeviceInfo) leaks records that libpulse allocated; libpulse has no frame
// pointers, so the leak's stack ends in libpulse. Qt's X11 platform opens a D-Bus connection
// whose buffer libdbus keeps until the process ends. libhyphen's pattern loader drops a few
// bytes of its own while it reads the patterns (it too has no frame pointers).

namespace ruvo {

/// LeakSanitizer's suppressions, one "leak:PATTERN" a line.
inline constexpr char kLibraryLeakSuppressions[] =
    "leak:libpulse.so\nleak:libdbus-1.so\nleak:libhyphen.so\n";

} // namespace ruvo
