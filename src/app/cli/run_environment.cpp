#include "app/cli/run_environment.h"

#include "app/cli/cli_io.h"
#include "app/cli/midi_backends.h"
#include "app/cli/table_options.h"
#include "platform/settings/ini_settings_store.h"
#include "sequencer/device_selection.h"
#include "platform/trace/trace_midi_output.h"
#include "platform/trace/tracing_sound_services.h"
#include "platform/virtual/virtual_sound_services.h"

namespace ruvo::cli {

void addRunOptions(QCommandLineParser &parser, bool withDevice) {
    parser.addOption({QStringLiteral("virtual-clock"),
                      QStringLiteral("Run on the virtual clock: instant and repeatable.")});
    parser.addOption({QStringLiteral("trace"),
                      QStringLiteral("Write every tone, sleep and MIDI message instead of "
                                     "sounding it.")});
    if (withDevice)
        parser.addOption({QStringLiteral("device"),
                          QStringLiteral("MIDI output device index (see ruvo-cli devices)."),
                          QStringLiteral("N")});
    addMidiBackendsOption(parser);
    parser.addOption({QStringLiteral("audio"),
                      QStringLiteral("Audio API: auto, pulse, jack, alsa or null."),
                      QStringLiteral("ID")});
}

void RunEnvironment::startClock() {
    if (virtualClock)
        virtualClock->setClock(0);
}

std::optional<RunEnvironment> makeRunEnvironment(const QCommandLineParser &parser) {
    RunEnvironment env;
    if (parser.optionNames().contains(QStringLiteral("device")) ||
        parser.isSet(QStringLiteral("device"))) {
        bool ok = false;
        const int device = parser.value(QStringLiteral("device")).toInt(&ok);
        if (!ok || device < -1) {
            printError(QStringLiteral("--device takes a device index, not \"%1\"")
                           .arg(parser.value(QStringLiteral("device"))));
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
    if (parser.isSet(QStringLiteral("virtual-clock"))) {
        auto clock = std::make_unique<VirtualSoundServices>();
        env.virtualClock = clock.get();
        env.timing = std::move(clock);
    } else if (!makeRealServices(parser, env))
        return std::nullopt;

    if (parser.isSet(QStringLiteral("trace"))) {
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
