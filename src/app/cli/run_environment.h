#pragma once
// The services and the MIDI output of a command that plays: real or on the virtual clock,
// traced or sounding. Options: --device N, --virtual-clock, --trace, --midi-backends LIST,
// --audio ID. SIGINT, SIGTERM and SIGHUP during the run stop its playback where it stands and
// close the MIDI device as a normal end does (All Notes Off on every channel that got a note).

#include "app/cli/command_table.h"
#include "interfaces/midi_output.h"
#include "interfaces/sound_services.h"
#include "platform/trace/trace_log.h"

#include <QCommandLineParser>
#include <functional>
#include <memory>
#include <optional>

namespace ruvo {
class AudioOutput;
class Out;
class StopSignals;
class VirtualSoundServices;
} // namespace ruvo

namespace ruvo::cli {

class RunEnvironment {
public:
    RunEnvironment();
    ~RunEnvironment();
    RunEnvironment(const RunEnvironment &) = delete;
    RunEnvironment &operator=(const RunEnvironment &) = delete;

    /// Caught from the start of the run to its end; declared first, so it outlives the
    /// services and outputs that wait on it.
    std::unique_ptr<StopSignals> stopSignals;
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
    /// What the command itself ends when a stop signal comes, before the sequencer closes
    /// (a melody run's window closes, so that the run returns at its next step).
    std::function<void()> onStop;

    /// The device a command opens: --device N, else the stored device index as the windows
    /// open it (0 when none is stored or it is no number).
    int deviceIndex() const { return device.value_or(storedDevice); }
    /// What the playback runs on: the traced or the plain services, with a look for a stop
    /// signal after every yield.
    SoundServices &services() { return *m_checked; }

    /// The run's sequencer on its MIDI output and services, with the step timing of its
    /// clock; made at the first call. A stop signal closes and destroys it, inside the
    /// playback's yield, so that the playback returns at once: after a playback, reach it
    /// through sequencer() only.
    Out &makeSequencer();
    /// The sequencer, or null once a stop signal has closed it (or none was made).
    Out *sequencer() { return m_sequencer.get(); }
    /// Opens the device the command plays on with the events switch `events` (see
    /// Out::XO_Init). A device that does not open, or opens but cannot sound (a synthesizer
    /// whose sound font did not load), is an error when `required`: "COMMAND: MIDI device N
    /// could not be opened: REASON" is printed, with the device's reason (MidiOutput::problem)
    /// where it tells one. False when the run cannot go on: that error, or a stop signal during
    /// the opening.
    bool openDevice(const QString &command, int events, bool required = true);
    /// The normal end: closes the sequencer's device (All Notes Off), if a stop signal has not.
    /// In real time the last step sounds for its step time first, and the device plays out
    /// what it was sent (the built-in synthesizer's buffered sound and release) before it
    /// closes; a stop signal ends either wait at once.
    void closeSequencer();
    /// Whether a stop signal has ended the run.
    bool stopped() const;
    /// The exit code of the command: `code`, or 128 + the signal that stopped the run.
    int exitCode(int code) const;

    /// Makes `timing` the virtual clock (--virtual-clock).
    void useVirtualClock();
    /// Whether the run is on the virtual clock: instant, with nothing waiting for real time.
    bool onVirtualClock() const { return m_virtualClock != nullptr; }
    /// Sets the virtual clock to 0 where a run starts; the real clock runs on.
    void startClock();
    /// On the real clock, the sequencer's steps wait for real time with the step timing of a
    /// playback; on the virtual clock they keep the sequencer's own.
    void setStepTiming(Out &xo) const;

    /// Makes services() look for a stop signal; once the rest of the run is built.
    void watchForStopSignals();

private:
    void stopRun();
    void letLastStepSound();

    VirtualSoundServices *m_virtualClock = nullptr; ///< owned by `timing`
    std::unique_ptr<SoundServices> m_checked;
    std::unique_ptr<Out> m_sequencer;
};

/// --device N, --virtual-clock, --trace; then --midi-backends LIST and --audio ID, which the
/// usage line leaves to the help's option list.
QList<CommandPart> runOptions();

/// --audio ID, the API of the audio stream: one of AudioOutput::choiceIds().
QCommandLineOption audioOption();

/// The API --audio ID asks for ("auto" without it); prints the known ids and returns nullopt
/// for any other value, on the virtual clock too. Defined with the audio backends.
std::optional<QString> chosenAudioApi(const QCommandLineParser &parser);

/// Whether --audio ID and the MIDI backends' list (--midi-backends LIST, else RUVO_MIDI) name
/// known ids; prints the known ones for a value that does not. makeRunEnvironment checks it
/// first; a command that may not build one checks it itself.
bool runOptionValuesValid(const QCommandLineParser &parser);

/// Builds the environment the options ask for; prints the reason and returns null on a bad
/// value.
std::unique_ptr<RunEnvironment> makeRunEnvironment(const QCommandLineParser &parser);

/// Real services (tones on the audio output; --audio ID picks its API). Defined with the audio
/// backends.
bool makeRealServices(const QCommandLineParser &parser, RunEnvironment &env);

/// The machine's MIDI outputs (built-in synthesizer, ports, tracer, null). Defined with the
/// MIDI backends.
bool makeMachineMidi(const QCommandLineParser &parser, RunEnvironment &env);

} // namespace ruvo::cli
