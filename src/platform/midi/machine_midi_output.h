#pragma once
// The machine's MIDI outputs as one MidiOutput: the devices of several backends, one after
// the other, each backend's devices in its own order. Device names are cut to 32 characters.

#include "interfaces/midi_output.h"
#include "interfaces/sound_services.h"
#include "platform/audio/audio_output.h"
#include "platform/trace/trace_log.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace ruvo {

class MachineMidiOutput final : public MidiOutput {
public:
    /// The longest device name, as the device capabilities of a MIDI output hold it.
    static constexpr int kMaxNameLength = 32;

    /// The backends whose devices the list holds, in list order.
    explicit MachineMidiOutput(std::vector<std::unique_ptr<MidiOutput>> backends);
    ~MachineMidiOutput() override;

    /// Counts every backend's devices now and keeps the list for deviceName() and open().
    int deviceCount() override;
    QString deviceName(int index) override;
    /// Opens device `index` of the list (-1: device 0) and closes the one open before.
    bool open(int index) override;
    void close() override;
    bool sendShortMessage(std::uint32_t message) override;
    /// The open device's answer; true when none is open.
    bool playedOut() override;
    bool readyToSound() override;
    /// The problem of the device the last open() tried.
    Problem problem() override;

private:
    struct Entry {
        MidiOutput *output;
        int localIndex;
    };
    void refresh();
    std::optional<Entry> entry(int index);

    std::vector<std::unique_ptr<MidiOutput>> m_backends;
    std::vector<Entry> m_entries;
    bool m_listed = false;
    MidiOutput *m_openOutput = nullptr;
    MidiOutput *m_triedOutput = nullptr; ///< the backend of the device the last open() tried
};

/// What the machine's MIDI output holds and how its backends are made.
struct MachineMidiOptions {
    /// Backend ids in list order, some of knownBackendIds(); "none" alone gives an output
    /// without devices.
    QStringList backends = defaultBackendIds();
    /// The built-in synthesizer's sound font; empty: the first of the defaults found.
    QString soundFont;
    /// Where the built-in synthesizer sounds; without it the synthesizer cannot open.
    std::shared_ptr<AudioOutput> audio;
    /// The clock and the lines of the "trace" device; without a sink it is left out.
    SoundServices *traceClock = nullptr;
    TraceLog::Sink traceSink;
    /// The client name of the ALSA and JACK ports.
    QString clientName = QStringLiteral("ruvo");

    /// Every backend, in the order of the backends' table: "synth", "alsa", "jack", "trace",
    /// "null".
    static QStringList defaultBackendIds();
    /// Every id a list may hold: the ids of the backends' table.
    static QStringList knownBackendIds();
    /// Parses "synth,jack" or "none"; nullopt for an unknown or repeated id or an empty list.
    static std::optional<QStringList> parseBackendList(const QString &text);
};

std::unique_ptr<MachineMidiOutput> makeMachineMidiOutput(const MachineMidiOptions &options);

} // namespace ruvo
