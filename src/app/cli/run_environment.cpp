#include "app/cli/run_environment.h"

#include "app/cli/cli_io.h"
#include "app/cli/midi_backends.h"
#include "app/cli/table_options.h"
#include "platform/realtime/steady_step_timing.h"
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

std::optional<RunEnvironment> makeRunEnvironment(const QCommandLineParser &parser) {
    RunEnvironment env;
    if (parser.optionNames().contains(kDevice)) {
        bool ok = false;
        const int device = parser.value(kDevice).toInt(&ok);
        if (!ok || device < -1) {
            printError(QStringLiteral("--device takes a device index, not \"%1\"")
                           .arg(parser.value(kDevice)));
            return std::nullopt;
        }
        env.device = device;
    }
    {
        const std::optional<QString> folder = settingsFolderFromOptions(parser);
        if (!folder)
            return std::nullopt;
        IniSettingsStore store(*folder);
        tellStoreProblems(store);
        if (const auto stored = toInteger16(storedDeviceIndexText(store)))
            env.storedDevice = *stored;
    }
    if (parser.isSet(kVirtualClock))
        env.useVirtualClock();
    else if (!makeRealServices(parser, env))
        return std::nullopt;

    if (parser.isSet(kTrace)) {
        env.trace = std::make_unique<TraceLog>([](const QString &line) {
            writeOut(line + u'\n');
            flushOut();
        });
        env.traced = std::make_unique<TracingSoundServices>(*env.timing, *env.trace);
        env.midi = std::make_unique<TraceMidiOutput>(*env.timing, *env.trace);
    } else if (!makeMachineMidi(parser, env)) {
        return std::nullopt;
    }
    return env;
}

} // namespace ruvo::cli
