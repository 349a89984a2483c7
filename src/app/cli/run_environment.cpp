#include "app/cli/run_environment.h"

#include "app/cli/cli_io.h"
#include "app/cli/midi_backends.h"
#include "app/cli/table_options.h"
#include "files/problem_text.h"
#include "notation/vowel_table_store.h"
#include "platform/realtime/steady_step_timing.h"
#include "platform/realtime/stop_signals.h"
#include "platform/settings/ini_settings_store.h"
#include "platform/trace/trace_midi_output.h"
#include "platform/trace/tracing_sound_services.h"
#include "platform/virtual/virtual_sound_services.h"
#include "sequencer/device_selection.h"
#include "sequencer/out.h"

namespace ruvo::cli {

namespace {

const QString kDevice = QStringLiteral("device");
const QString kVirtualClock = QStringLiteral("virtual-clock");
const QString kTrace = QStringLiteral("trace");

/// The run's services as its playback sees them: every call passed on, and after each yield a
/// look for a stop signal. The first one found ends the run there, on the run's own thread: a
/// yield is where the playback expects its owner to go away (the window's close), so it
/// returns at once. A sleep or a tone that the signal cuts short (the real services see to
/// that) returns into the playback, which yields next.
class StopCheckedServices final : public SoundServices {
public:
    StopCheckedServices(SoundServices &inner, const StopSignals &stop,
                        std::function<void()> stopRun)
        : m_inner(inner), m_signals(stop), m_stopRun(std::move(stopRun)) {}

    void tone(int hz, int ms) override { m_inner.tone(hz, ms); }
    void sleep(int ms) override { m_inner.sleep(ms); }
    std::uint32_t clockMs() override { return m_inner.clockMs(); }
    void yield() override {
        m_inner.yield();
        // The end of the run yields too; it finds the run already ending.
        if (m_stopping || m_signals.received() == 0)
            return;
        m_stopping = true;
        m_stopRun();
    }

private:
    SoundServices &m_inner;
    const StopSignals &m_signals;
    std::function<void()> m_stopRun;
    bool m_stopping = false;
};

} // namespace

QList<CommandPart> runOptions() {
    OptionGroup shown{
        {{kDevice, QStringLiteral("MIDI output device index (see ruvo-cli devices)."),
          QStringLiteral("N")},
         {kVirtualClock, QStringLiteral("Run on the virtual clock: instant and repeatable.")},
         {kTrace,
          QStringLiteral("Write every tone, sleep and MIDI message instead of sounding it.")}}};
    OptionGroup backends = midiBackendsOption();
    backends.options << audioOption();
    return {shown, backends};
}

RunEnvironment::RunEnvironment() : stopSignals(std::make_unique<StopSignals>()) {}

// The members go in reverse order: the sequencer first, the stop signals last.
RunEnvironment::~RunEnvironment() = default;

void RunEnvironment::useVirtualClock() {
    auto clock = std::make_unique<VirtualSoundServices>();
    m_virtualClock = clock.get();
    timing = std::move(clock);
}

void RunEnvironment::startClock() {
    if (m_virtualClock)
        m_virtualClock->setClock(0);
}

void RunEnvironment::setStepTiming(Out &xo) const {
    if (!onVirtualClock())
        xo.setStepTiming(std::make_shared<RealtimeStepTiming>());
}

void RunEnvironment::watchForStopSignals() {
    m_checked = std::make_unique<StopCheckedServices>(traced ? *traced : *timing, *stopSignals,
                                                      [this] { stopRun(); });
}

void RunEnvironment::stopRun() {
    if (onStop)
        onStop();
    if (!m_sequencer)
        return;
    // As a normal end closes it: All Notes Off on every channel that got a note-on, then the
    // port closes once its messages have left. Destroyed here, inside the playback's wait,
    // the sequencer makes the playback return at once instead of after its step.
    m_sequencer->XO_Close();
    m_sequencer.reset();
}

Out &RunEnvironment::makeSequencer() {
    if (!m_sequencer) {
        m_sequencer = std::make_unique<Out>(*midi, services());
        setStepTiming(*m_sequencer);
    }
    return *m_sequencer;
}

bool RunEnvironment::openDevice(const QString &command, int events, bool required) {
    const int device = deviceIndex();
    const bool opened = makeSequencer().XO_Init(device, events) == 0;
    if (stopped())
        return false;
    // a device that opened but cannot sound (a synthesizer whose font did not load) is no
    // more use than one that did not open
    const Problem problem = midi->problem();
    if ((opened && !problem) || !required)
        return true;
    printError(QStringLiteral("%1: MIDI device %2 could not be opened%3 (see ruvo-cli devices)")
                   .arg(command)
                   .arg(device)
                   .arg(problem ? QStringLiteral(": ") + files::englishText(problem) : QString()));
    return false;
}

void RunEnvironment::closeSequencer() {
    if (!m_sequencer)
        return;
    letLastStepSound();
    // A stop signal during that wait has closed the sequencer already.
    if (m_sequencer)
        m_sequencer->XO_Close();
}

void RunEnvironment::letLastStepSound() {
    // On the virtual clock and into the tracer nothing sounds: the run ends where the
    // playback does.
    if (onVirtualClock() || trace)
        return;
    const std::int64_t leftUs = m_sequencer->stepTimeLeftUs();
    if (leftUs > 0)
        services().sleep(static_cast<int>((leftUs + 999) / 1000));
    // A stop signal cuts the wait short and ends the run here.
    services().yield();
}

bool RunEnvironment::stopped() const {
    return stopSignals->received() != 0;
}

int RunEnvironment::exitCode(int code) const {
    const int signal = stopSignals->received();
    return signal != 0 ? 128 + signal : code;
}

bool runOptionValuesValid(const QCommandLineParser &parser) {
    // Checked whatever the clock and the tracer: a wrong id is a mistake even where no audio
    // stream opens and no backend is made.
    return chosenAudioApi(parser) && chosenMidiBackends(parser);
}

std::unique_ptr<RunEnvironment> makeRunEnvironment(const QCommandLineParser &parser) {
    if (!runOptionValuesValid(parser))
        return nullptr;
    auto env = std::make_unique<RunEnvironment>();
    if (parser.optionNames().contains(kDevice)) {
        bool ok = false;
        const int device = parser.value(kDevice).toInt(&ok);
        if (!ok || device < -1) {
            printError(QStringLiteral("--device takes a device index, not \"%1\"")
                           .arg(parser.value(kDevice)));
            return nullptr;
        }
        env->device = device;
    }
    {
        const std::optional<QString> folder = settingsFolderFromOptions(parser);
        if (!folder)
            return nullptr;
        IniSettingsStore store(*folder);
        tellStoreProblems(store);
        if (const auto stored = toInteger16(readStoredDeviceIndex(store)))
            env->storedDevice = *stored;
    }
    if (parser.isSet(kVirtualClock))
        env->useVirtualClock();
    else if (!makeRealServices(parser, *env))
        return nullptr;

    if (parser.isSet(kTrace)) {
        env->trace = std::make_unique<TraceLog>([](const QString &line) {
            writeOut(line + u'\n');
            flushOut();
        });
        env->traced = std::make_unique<TracingSoundServices>(*env->timing, *env->trace);
        env->midi = std::make_unique<TraceMidiOutput>(*env->timing, *env->trace);
    } else if (!makeMachineMidi(parser, *env)) {
        return nullptr;
    }
    env->watchForStopSignals();
    return env;
}

} // namespace ruvo::cli
