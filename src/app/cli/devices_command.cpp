// ruvo-cli devices [--settings DIR] [--select N]: the machine's MIDI outputs as
// INDEX<TAB>NAME lines, in the order the windows list them; --select stores N as the device
// index the windows open (the windows themselves never write it).

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/midi_backends.h"
#include "app/cli/table_options.h"
#include "notation/vowel_table_store.h"
#include "platform/settings/ini_settings_store.h"
#include "platform/virtual/virtual_sound_services.h"

namespace ruvo::cli {

namespace {

// Prints one line per MIDI output and, when asked, stores a chosen index in the settings. The run
// parses the index first, then resolves the settings folder and the MIDI options, so a bad
// argument ends it before anything is listed. One output object serves both the listing and the
// check of the index, and the settings store is opened only once that check has passed.
const QString kSelect = QStringLiteral("select");

QString deviceLines(MidiOutput &midi) {
    QString out;
    const int count = midi.deviceCount();
    for (int i = 0; i < count; ++i)
        out += QString::number(i) + u'\t' + midi.deviceName(i) + u'\n';
    return out;
}

/// A stored index that names no device would open nothing at the windows' next start.
bool refuseMissingDevice(MidiOutput &midi, int selection) {
    // With two devices, 0 and 1 pass and 2 is refused; -1 is below every count, so it passes even
    // on a machine without devices.
    if (selection < midi.deviceCount())
        return false;
    const QString devices = deviceLines(midi);
    printError(QStringLiteral("devices: there is no MIDI device %1 to select; %2")
                   .arg(selection)
                   .arg(devices.isEmpty()
                            ? QStringLiteral("there are none")
                            : QStringLiteral("the devices are:\n") + devices.trimmed()));
    return true;
}

// toInt gives 0 for text it cannot read, so only `ok` tells "abc" from a real "0".
std::optional<int> parseSelection(const QString &text) {
    bool ok = false;
    const int index = text.toInt(&ok);
    if (!ok || index < -1 || index > 32767)
        return std::nullopt;
    return index;
}

int runDevices(const QCommandLineParser &parser) {
    // Stays empty without --select, which keeps a plain listing apart from the valid choice -1.
    std::optional<int> selection;
    if (parser.isSet(kSelect)) {
        selection = parseSelection(parser.value(kSelect));
        if (!selection) {
            printError(QStringLiteral("--select takes a device index from -1 to 32767, not "
                                      "\"%1\"")
                           .arg(parser.value(kSelect)));
            return kExitUsage;
        }
    }
    const std::optional<QString> folder = settingsFolderFromOptions(parser);
    if (!folder)
        return kExitUsage;
    std::optional<MachineMidiOptions> options = machineMidiOptions(parser);
    if (!options)
        return kExitUsage;
    options->audio = nullptr; // listing never sounds
    // Declared before `midi`, so it is destroyed after the output made with a pointer to it.
    VirtualSoundServices clock;
    options->traceClock = &clock;
    const auto midi = makeMachineMidiOutput(*options);
    // Written before the index is checked, so a refused --select still leaves the list on the
    // output.
    writeOut(deviceLines(*midi));
    if (!selection)
        return kExitOk;
    if (refuseMissingDevice(*midi, *selection))
        return kExitUsage;
    IniSettingsStore store(*folder);
    tellStoreProblems(store);
    if (!storeDeviceIndex(store, *selection)) {
        printError(
            QStringLiteral("the device index could not be stored in %1").arg(store.folder()));
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace

Command devicesCommand() {
    // The shape stays Each, so the usage line shows "[--select N]".
    const OptionGroup select{
        {{kSelect, QStringLiteral("Store N as the MIDI output device the windows open."),
          QStringLiteral("N")}}};
    return {QStringLiteral("devices"),
            QStringLiteral("the MIDI output devices; --select stores the one the windows open"),
            {settingsOption(), select, midiBackendsOption()},
            runDevices};
}

} // namespace ruvo::cli
