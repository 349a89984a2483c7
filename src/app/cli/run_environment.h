#pragma once
// The services and the MIDI output of a command that plays: real or on the virtual clock,
// traced or sounding. Options: --virtual-clock, --trace, --device N, --audio ID.

#include "interfaces/midi_output.h"
#include "interfaces/sound_services.h"
#include "platform/trace/trace_log.h"

#include <QCommandLineParser>
#include <memory>
#include <optional>

namespace ruvo {
class AudioOutput;
class VirtualSoundServices;
}

namespace ruvo::cli {

struct RunEnvironment {
    std::unique_ptr<SoundServices> timing; ///< the clock: virtual or real
    std::unique_ptr<TraceLog> trace;       ///< with --trace
    std::unique_ptr<SoundServices> traced; ///< with --trace: tones and sleeps written out
    std::unique_ptr<MidiOutput> midi;      ///< the tracer with --trace, else the machine's
    std::optional<int> device;             ///< --device N
    /// The device a command opens: --device N, else the stored device index as the windows
    /// open it (0 when none is stored or it is no number).
    int deviceIndex() const { return device.value_or(storedDevice); }
    int storedDevice = 0;
    /// The virtual clock with --virtual-clock (owned by `timing`), so a run can start it at 0.
    VirtualSoundServices *virtualClock = nullptr;
    /// The one audio stream of the run, shared by the speaker tones and the synthesizer; none
    /// on the virtual clock or with --audio null.
    std::shared_ptr<AudioOutput> audio;
    /// Whatever real backends need to live as long as the run (audio stream, synthesizer).
    std::shared_ptr<void> keepAlive;

    SoundServices &services() { return traced ? *traced : *timing; }
    /// Sets the virtual clock to 0 where a run starts; the real clock runs on.
    void startClock();
};

void addRunOptions(QCommandLineParser &parser, bool withDevice = true);

/// Builds the environment the options ask for; prints the reason and returns nullopt on a
/// bad value.
std::optional<RunEnvironment> makeRunEnvironment(const QCommandLineParser &parser);

/// Real services (tones on the audio output; --audio ID picks its API). Defined with the audio
/// backends.
bool makeRealServices(const QCommandLineParser &parser, RunEnvironment &env);

/// The machine's MIDI outputs (built-in synthesizer, ports, tracer, null). Defined with the
/// MIDI backends.
bool makeMachineMidi(const QCommandLineParser &parser, RunEnvironment &env);

} // namespace ruvo::cli
