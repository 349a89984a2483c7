// The machine's MIDI output: the order of its device list, names of at most 32 characters,
// the default device, which backend a message reaches, and backends that cannot start.

#include "platform/jack/jack_midi_output.h"
#include "platform/midi/machine_midi_output.h"
#include "platform/null/null_midi_output.h"
#include "platform/rtmidi/rtmidi_port_output.h"
#include "platform/trace/trace_midi_output.h"
#include "platform/virtual/virtual_sound_services.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <jack/jack.h>

using namespace ruvo;

namespace {

// Looks only for the sequencer's device node and opens nothing. Tests skip on it because real ALSA
// ports would add entries to the device lists they compare.
bool alsaSequencerPresent() {
    return QFileInfo::exists(QStringLiteral("/dev/snd/seq"));
}

void ignoreJackMessage(const char *) {}

// Opens a throwaway client and closes it at once, so the probe leaves nothing on the server.
// JackNoStartServer matters: without it the open could launch a server itself, and the answer
// would become true because it was asked.
bool jackServerReachable() {
    // Set before the open, because a failed open reports through this function. The setting is
    // process-wide and stays in place after the return.
    jack_set_error_function(&ignoreJackMessage);
    jack_client_t *client = jack_client_open("ruvo-test-probe", JackNoStartServer, nullptr);
    if (client)
        jack_client_close(client);
    // The pointer is only compared with null here; after the close it must not be used.
    return client != nullptr;
}

/// A backend of one device with a given name, for names the real backends do not produce.
class NamedOutput final : public MidiOutput {
public:
    explicit NamedOutput(QString name) : m_name(std::move(name)) {}
    int deviceCount() override { return 1; }
    QString deviceName(int index) override { return index == 0 ? m_name : QString(); }
    bool open(int index) override { return index == 0; }
    void close() override {}
    bool sendShortMessage(std::uint32_t) override { return true; }

private:
    QString m_name;
};

// Reads the count once, then the names by rising index, so the result shows the order in which the
// backends were joined.
QStringList namesOf(MidiOutput &midi) {
    QStringList names;
    const int count = midi.deviceCount();
    for (int i = 0; i < count; ++i)
        names << midi.deviceName(i);
    return names;
}

// The options point at this object's clock and lines, so it must stay where it is and outlive the
// output made from them. Declare it before the output, which is then destroyed first.
struct Traced {
    VirtualSoundServices clock;
    QStringList lines;
    MachineMidiOptions options(QStringList backends) {
        MachineMidiOptions o;
        o.backends = std::move(backends);
        o.traceClock = &clock;
        o.traceSink = [this](const QString &line) { lines << line; };
        return o;
    }
};

} // namespace

TEST(MachineMidiOutput, ListsBackendsInTheirOrder) {
    if (alsaSequencerPresent() || jackServerReachable())
        GTEST_SKIP() << "the machine has MIDI ports of its own";
    struct Case {
        QStringList backends;
        QStringList names;
    };
    const Case cases[] = {
        {MachineMidiOptions::defaultBackendIds(), {"synth", "trace", "null"}},
        {{"null", "trace"}, {"null", "trace"}},
        {{"alsa", "jack"}, {}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        Traced traced;
        const auto midi = makeMachineMidiOutput(traced.options(c.backends));
        EXPECT_EQ(namesOf(*midi), c.names) << c.backends.join(u',').toStdString();
        // The count serves as the index one past the end; for an empty list that is 0. An index of
        // -1 has no name either, although open takes it as the default device.
        EXPECT_EQ(midi->deviceName(static_cast<int>(c.names.size())), QString());
        EXPECT_EQ(midi->deviceName(-1), QString());
    }
}

TEST(MachineMidiOutput, ParsesBackendLists) {
    struct Case {
        const char *text;
        std::optional<QStringList> ids;
    };
    // An empty list and nullopt differ: "none" is a valid choice of no backends, while empty text
    // is refused. So are a repeated id, the empty item after a trailing comma, an unknown id, and
    // "none" beside another id. Spaces around an id are dropped.
    const Case cases[] = {
        {"synth,alsa,jack", QStringList{"synth", "alsa", "jack"}},
        {" jack ", QStringList{"jack"}},
        {"none", QStringList{}},
        {"null,trace", QStringList{"null", "trace"}},
        {"", std::nullopt},
        {"jack,jack", std::nullopt},
        {"jack,", std::nullopt},
        {"winmm", std::nullopt},
        {"none,jack", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MachineMidiOptions::parseBackendList(QString::fromUtf8(c.text)), c.ids) << c.text;
}

TEST(MachineMidiOutput, NamesAreCutTo32Characters) {
    // 26 letters and 6 digits make 32, the longest name that passes whole. The second device's 36
    // characters lose "6789", so two devices may end up with equal names.
    const QString exact32 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    std::vector<std::unique_ptr<MidiOutput>> backends;
    backends.push_back(std::make_unique<NamedOutput>(exact32));
    backends.push_back(std::make_unique<NamedOutput>(exact32 + QStringLiteral("6789")));
    backends.push_back(std::make_unique<NamedOutput>(QString()));
    MachineMidiOutput midi(std::move(backends));
    EXPECT_EQ(namesOf(midi), (QStringList{exact32, exact32, QString()}));
}

// Each backend writes to its own log, so the two lists tell which one a message reached. The clock
// is never advanced, hence the time 0 in both lines.
TEST(MachineMidiOutput, MessagesReachTheOpenDeviceOnly) {
    VirtualSoundServices clock;
    QStringList first, second;
    TraceLog firstLog([&](const QString &line) { first << line; });
    TraceLog secondLog([&](const QString &line) { second << line; });
    std::vector<std::unique_ptr<MidiOutput>> backends;
    backends.push_back(std::make_unique<TraceMidiOutput>(clock, firstLog));
    backends.push_back(std::make_unique<TraceMidiOutput>(clock, secondLog));
    MachineMidiOutput midi(std::move(backends));
    ASSERT_EQ(midi.deviceCount(), 2);

    EXPECT_FALSE(midi.sendShortMessage(0x643C90)) << "nothing is open yet";
    ASSERT_TRUE(midi.open(-1)) << "-1 is the default device, the first of the list";
    EXPECT_TRUE(midi.sendShortMessage(0x643C90));
    ASSERT_TRUE(midi.open(1)) << "opening another device closes the first";
    // The status is the low byte: 0x00C9 is C9 then 00. A program change has one data byte, so its
    // trace line shows two bytes where a note-on shows three.
    EXPECT_TRUE(midi.sendShortMessage(0x00C9));
    midi.close();
    EXPECT_FALSE(midi.sendShortMessage(0x3C81));
    midi.close();

    // One line each: the messages sent before the open and after the close were dropped, not kept
    // for the next device.
    EXPECT_EQ(first, QStringList{"0 midi 90 3C 64"});
    EXPECT_EQ(second, QStringList{"0 midi C9 00"});
    EXPECT_FALSE(midi.open(2));
    EXPECT_FALSE(midi.open(-2));
    EXPECT_FALSE(midi.sendShortMessage(0x643C90)) << "a failed open leaves nothing open";
}

TEST(MachineMidiOutput, WithoutDevicesNothingOpens) {
    MachineMidiOutput midi({});
    EXPECT_EQ(midi.deviceCount(), 0);
    EXPECT_FALSE(midi.open(-1));
    EXPECT_FALSE(midi.open(0));
    EXPECT_FALSE(midi.sendShortMessage(0x643C90));
    midi.close();
}

TEST(MachineMidiOutput, TraceDeviceWritesItsLinesWithTheClock) {
    Traced traced;
    const auto midi = makeMachineMidiOutput(traced.options({"null", "trace"}));
    ASSERT_TRUE(midi->open(1));
    // Virtual time moves only here, so both messages carry 25.
    traced.clock.sleep(25);
    midi->sendShortMessage(0x643C90);
    midi->sendShortMessage(0x00C9);
    EXPECT_EQ(traced.lines, (QStringList{"25 midi 90 3C 64", "25 midi C9 00"}));
}

// The options built here name no audio output. The synthesizer is still listed and keeps index 0,
// but its open fails; that failure does not prevent opening the next device.
TEST(MachineMidiOutput, SynthWithoutAudioRefusesToOpen) {
    Traced traced;
    const auto midi = makeMachineMidiOutput(traced.options({"synth", "null"}));
    ASSERT_EQ(midi->deviceCount(), 2);
    EXPECT_EQ(midi->deviceName(0), QStringLiteral("synth"));
    EXPECT_FALSE(midi->open(0));
    EXPECT_FALSE(midi->sendShortMessage(0x643C90));
    EXPECT_TRUE(midi->open(1));
}

TEST(RtMidiPortOutput, NoAlsaSequencerGivesNoDevicesWithoutCrash) {
    if (alsaSequencerPresent())
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    RtMidiPortOutput alsa(RtMidiPortOutput::Api::Alsa);
    EXPECT_FALSE(alsa.available());
    EXPECT_EQ(alsa.deviceCount(), 0);
    EXPECT_EQ(alsa.deviceName(0), QString());
    EXPECT_FALSE(alsa.open(-1));
    EXPECT_FALSE(alsa.open(0));
    EXPECT_FALSE(alsa.sendShortMessage(0x643C90));
    // Closing a port that never opened must be harmless.
    alsa.close();
}

TEST(JackMidiOutput, NoJackServerGivesNoDevices) {
    // The probe's own client is closed before the output below is made, so the two do not overlap.
    if (jackServerReachable())
        GTEST_SKIP() << "a JACK server is running";
    JackMidiOutput jack;
    EXPECT_EQ(jack.deviceCount(), 0);
    EXPECT_FALSE(jack.open(0));
    EXPECT_FALSE(jack.sendShortMessage(0x643C90));
    jack.close();
}
