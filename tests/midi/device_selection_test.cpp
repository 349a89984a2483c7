// OpenMidiOutput: the device list, the stored index read from a real settings file, the
// 16-bit conversion, the first failing step that stops it, XO_Init, loudness and tempo. And
// ruvo-cli devices, which lists the devices and stores the index.

#include "notation/vowel_table_store.h"
#include "platform/midi/machine_midi_output.h"
#include "platform/settings/ini_settings_store.h"
#include "platform/trace/trace_midi_output.h"
#include "platform/virtual/virtual_sound_services.h"
#include "sequencer/device_selection.h"
#include "support/process_run.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ruvo;

namespace {

// Not 0, the tempo expected of an engine whose opening stopped early, so a test can tell whether
// the tempo step was reached.
constexpr int kTempo = 150;

/// Two tracing devices, "first" and "second", each writing to a log of its own, so the test
/// sees which one was opened.
struct TwoDevices {
    // The order of the members matters: the logs write into the line lists, and backends() already
    // uses the clock and both logs while midi is being initialised. The log callbacks hold this
    // object's address, so it must stay where it was built.
    VirtualSoundServices clock;
    QStringList firstLines, secondLines;
    TraceLog firstLog{[this](const QString &line) { firstLines << line; }};
    TraceLog secondLog{[this](const QString &line) { secondLines << line; }};
    MachineMidiOutput midi{backends()};
    Out out{midi, clock};

    // The position in this list is the device index: 0 writes to firstLog, 1 to secondLog.
    std::vector<std::unique_ptr<MidiOutput>> backends() {
        std::vector<std::unique_ptr<MidiOutput>> list;
        list.push_back(std::make_unique<TraceMidiOutput>(clock, firstLog));
        list.push_back(std::make_unique<TraceMidiOutput>(clock, secondLog));
        return list;
    }

    /// 0 or 1: the device a probe message reached; -1: none.
    int openedDevice() {
        // Lines logged while the device was being opened must not count as the probe's.
        firstLines.clear();
        secondLines.clear();
        // Bytes go from the lowest up: 0x90 is a note-on on channel 1, 0x3C is key 60, 0x64 is
        // velocity 100. It is sent straight to midi, so the engine's state plays no part in the
        // answer.
        midi.sendShortMessage(0x643C90);
        if (!firstLines.isEmpty())
            return 0;
        return secondLines.isEmpty() ? -1 : 1;
    }
};

// The store works inside dir, so dir is declared first and outlives it. The assertion in storeText
// leaves only that helper; the calling test goes on after a failure.
struct StoreDir {
    QTemporaryDir dir;
    IniSettingsStore store{dir.path()};
    void storeText(const QString &text) { ASSERT_TRUE(store.write("Zeda", "Ruvo", "Ruvo", text)); }
};

} // namespace

TEST(DeviceSelection, OpensTheStoredDeviceOrStopsAtTheSelection) {
    struct Case {
        const char *stored; // nullptr: nothing stored
        bool completes;
        int opened;
        int selected;
    };
    // With two devices only 0 and 1 are in range after rounding, and halves go to the even number:
    // "0.5" becomes 0, while "1.5" becomes 2 and is refused. "65537" must not wrap to 1 by keeping
    // its low 16 bits. "-1" is accepted: device 0 opens, yet the list shows no selection.
    const Case cases[] = {
        {nullptr, true, 0, 0},    {"0", true, 0, 0},      {"1", true, 1, 1},
        {" 1 ", true, 1, 1},      {"+1", true, 1, 1},     {"0.5", true, 0, 0},
        {"1.5", false, -1, -1},   {"0.6", true, 1, 1},    {"1e0", true, 1, 1},
        {"-1", true, 0, -1},      {"5", false, -1, -1},   {"2", false, -1, -1},
        {"-2", false, -1, -1},    {"abc", false, -1, -1}, {"1x", false, -1, -1},
        {"65537", false, -1, -1}, {"", true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(nothing stored)");
        StoreDir settings;
        if (c.stored)
            settings.storeText(QString::fromUtf8(c.stored));
        TwoDevices devices;
        DeviceNameList list;
        // An entry left from an earlier filling must be gone afterwards, since the names are
        // compared as a whole.
        list.addName(QStringLiteral("stale entry"));

        EXPECT_EQ(OpenMidiOutput(devices.out, list, settings.store, kTempo), c.completes);
        // Expected in the refused cases too: the names are filled in before the stored index can
        // stop the opening.
        EXPECT_EQ(list.names(), (QStringList{"trace", "trace"}));
        EXPECT_EQ(list.selectedIndex(), c.selected);
        EXPECT_EQ(devices.openedDevice(), c.opened);
        // Loudness and tempo come after the selection, so a refused index leaves both at 0.
        EXPECT_EQ(devices.out.XO_Loud(), c.completes ? 100 : 0);
        EXPECT_EQ(devices.out.XO_Temp(), c.completes ? kTempo : 0);
    }
}

TEST(DeviceSelection, WithoutDevicesTheListStaysEmptyAndNothingOpens) {
    StoreDir settings;
    VirtualSoundServices clock;
    MachineMidiOutput midi({});
    Out out(midi, clock);
    DeviceNameList list;
    // No devices gives -1, not 0.
    EXPECT_EQ(out.XO_Dev_Count(), -1);
    EXPECT_FALSE(OpenMidiOutput(out, list, settings.store, kTempo));
    EXPECT_TRUE(list.names().isEmpty());
    EXPECT_EQ(list.selectedIndex(), -1);
    EXPECT_EQ(out.XO_Loud(), 0);
    EXPECT_EQ(out.XO_Temp(), 0);
}

TEST(DeviceSelection, ADeviceThatRefusesToOpenStillGetsLoudnessAndTempo) {
    StoreDir settings;
    settings.storeText(QStringLiteral("0"));
    VirtualSoundServices clock;
    // the synthesizer without an audio output lists itself but cannot open
    MachineMidiOptions options;
    options.backends = {QStringLiteral("synth")};
    const auto midi = makeMachineMidiOutput(options);
    Out out(*midi, clock);
    DeviceNameList list;
    // True means that the steps ran through, not that a device is open: index 0 is in the list, so
    // the selection passes, and the refused note below shows that nothing takes messages.
    EXPECT_TRUE(OpenMidiOutput(out, list, settings.store, kTempo));
    EXPECT_EQ(list.names(), QStringList{"synth"});
    EXPECT_FALSE(midi->sendShortMessage(0x643C90));
    EXPECT_EQ(out.XO_Loud(), 100);
    EXPECT_EQ(out.XO_Temp(), kTempo);
}

TEST(DeviceSelection, ConvertsTextTo16Bits) {
    struct Case {
        const char *text;
        std::optional<std::int16_t> value;
    };
    // Halves round to the even neighbour: 2.5 gives 2, but 3.5 gives 4. The range applies to the
    // rounded value, so 32767.4 still fits as 32767 while 32768 does not. Blanks around the number
    // are accepted, blanks inside it are not, and neither are hexadecimal or a decimal comma.
    const Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"-1", -1},
        {"\t12 ", 12},
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"1.49", 1},
        {".5", 0},
        {"1e2", 100},
        {"32767", 32767},
        {"-32768", -32768},
        {"32767.4", 32767},
        {"32768", std::nullopt},
        {"-32769", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1,5", std::nullopt},
        {"--1", std::nullopt},
        {"\xd0\xb0", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toInteger16(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(DeviceSelection, StoredIndexLivesUnderZedaRuvoRuvo) {
    StoreDir settings;
    // With nothing stored the answer is the text "0", which is why a first start opens device 0.
    EXPECT_EQ(readStoredDeviceIndex(settings.store), QStringLiteral("0"));
    ASSERT_TRUE(storeDeviceIndex(settings.store, 1));
    EXPECT_EQ(readStoredDeviceIndex(settings.store), QStringLiteral("1"));
    // Read back with plain QSettings, past the store's own code, to pin the file name, section and
    // key that other runs rely on.
    QSettings file(settings.dir.filePath(QStringLiteral("Zeda.ini")), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("Ruvo/Ruvo")).toString(), QStringLiteral("1"));
}

namespace {

/// ruvo-cli devices with `args`, RUVO_MIDI naming `backends`.
ruvo::testing::ProcessRun runDevices(const QStringList &args, const QString &backends) {
    ruvo::testing::RunOptions options;
    // Naming the backends keeps the expected output independent of the devices of the machine
    // running the test.
    options.environment.insert(QStringLiteral("RUVO_MIDI"), backends);
    return ruvo::testing::runCli(QStringList{QStringLiteral("devices")} + args, options);
}

} // namespace

TEST(DevicesCommand, ListsIndexTabName) {
    // Indexes follow the order of the names in RUVO_MIDI.
    const auto run = runDevices({}, QStringLiteral("null,trace"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "0\tnull\n1\ttrace\n");
    EXPECT_EQ(run.err, "");

    // An empty device list is a valid result, not an error.
    const auto none = runDevices({}, QStringLiteral("none"));
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
}

TEST(DevicesCommand, SelectStoresTheIndexThatTheWindowsOpen) {
    QTemporaryDir dir;
    const auto run = runDevices(
        {QStringLiteral("--settings"), dir.path(), QStringLiteral("--select"), QStringLiteral("1")},
        QStringLiteral("trace,null"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "0\ttrace\n1\tnull\n");

    // The command has already ended, so the index can reach this process only through the settings
    // file.
    IniSettingsStore store(dir.path());
    EXPECT_EQ(readStoredDeviceIndex(store), QStringLiteral("1"));
    // Both devices here are tracing ones, unlike the command's "trace,null": only the index is
    // stored, so the second device opens whatever its name.
    TwoDevices devices;
    DeviceNameList list;
    EXPECT_TRUE(OpenMidiOutput(devices.out, list, store, kTempo));
    EXPECT_EQ(devices.openedDevice(), 1);
}

TEST(DevicesCommand, RejectsBadValues) {
    QTemporaryDir dir;
    // 40000 is a number but above the 16-bit limit of 32767; -2 is below -1, the lowest index the
    // opening accepts.
    for (const QStringList &args : {QStringList{"--select", "x"}, QStringList{"--select", "-2"},
                                    QStringList{"--select", "40000"}, QStringList{"--select"},
                                    QStringList{"extra"}, QStringList{"--bogus"}}) {
        const auto run =
            runDevices(QStringList{"--settings", dir.path()} + args, QStringLiteral("null"));
        EXPECT_EQ(run.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
    // All the refused calls shared this folder, so one check after the loop shows that none of
    // them wrote settings.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Zeda.ini"))));
    // No arguments are given, so the exit code 2 can come only from the variable, and the message
    // has to name it.
    const auto badBackends = runDevices({}, QStringLiteral("jack,winmm"));
    EXPECT_EQ(badBackends.exitCode, 2);
    EXPECT_TRUE(badBackends.err.contains("RUVO_MIDI"));
}
