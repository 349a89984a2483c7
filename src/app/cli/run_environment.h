#pragma once
// The services and the MIDI output of a command that plays: real or on the virtual clock,
// traced or sounding. Options: --device N, --virtual-clock, --trace, --midi-backends LIST,
// --audio ID.

#include "app/cli/command_table.h"
#include "interfaces/midi_output.h"
#include "interfaces/sound_services.h"
#include "platform/trace/trace_log.h"

#include <QCommandLineParser>
#include <memory>
#include <optional>

namespace ruvo {
class AudioOutput;
class Out;
class VirtualSoundServices;
} // namespace ruvo

namespace ruvo::cli {

class RunEnvironment {
public:
    std::unique_ptr<SoundServices> timing; ///< the clock: virtual or real
    std::unique_ptr<TraceLog> trace;       ///< with --trace
    std::unique_ptr<SoundServices> traced; ///< with --trace: tones and sleeps written out
    std::unique_ptr<MidiOutput> midi;      ///< the tracer with --trace, else the machine's
    std::optional<int> device;             ///< --device N
    int storedDevice = 0;
    /// The one audio stream of the run, shared by the speaker tones and the synthesizer; none
    /// on the virtual clock or with --audio null.
    std::shared_ptr<AudioOutput> audio;
    /// Whatever real backends need to live as long as the run (audio stream, synthesizer).
    std::shared_ptr<void> keepAlive;

    /// The device a command opens: --device N, else the stored device index as the windows
    /// open it (0 when none is stored or it is no number).
    int deviceIndex() const { return device.value_or(storedDevice); }
    SoundServices &services() { return traced ? *traced : *timing; }

    /// Makes `timing` the virtual clock (--virtual-clock).
    void useVirtualClock();
    /// Whether the run is on the virtual clock: instant, with nothing waiting for real time.
    bool onVirtualClock() const { return m_virtualClock != nullptr; }
    /// Sets the virtual clock to 0 where a run starts; the real clock runs on.
    void startClock();
    /// On the real clock, the sequencer's steps wait for real time with the step timing of a
    /// playback; on the virtual clock they keep the sequencer's own.
    void setStepTiming(Out &xo) const;

private:
    VirtualSoundServices *m_virtualClock = nullptr; ///< owned by `timing`
};

/// --device N, --virtual-clock, --trace; then --midi-backends LIST and --audio ID, which the
/// usage line leaves to the help's option list.
QList<CommandPart> runOptions();

/// --audio ID, the API of the audio stream: one of AudioOutput::choiceIds().
QCommandLineOption audioOption();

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
