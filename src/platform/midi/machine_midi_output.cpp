/*
 * Joins the devices of several MIDI backends into one numbered list and passes each call to the
 * backend that owns the device. Counting rebuilds the list, while naming and opening look an index
 * up in it, so an index keeps its meaning until the next count. One device at a time is open,
 * remembered by its backend, and messages go there. Below that, a table pairs each backend id with
 * the function that makes it; both the parsing of id lists and the building of the output read it.
 */
#include "platform/midi/machine_midi_output.h"

#include "platform/jack/jack_midi_output.h"
#include "platform/null/null_midi_output.h"
#include "platform/rtmidi/rtmidi_port_output.h"
#include "platform/synth/synth_midi_output.h"
#include "platform/trace/trace_midi_output.h"

#include <array>

namespace ruvo {

MachineMidiOutput::MachineMidiOutput(std::vector<std::unique_ptr<MidiOutput>> backends)
    : m_backends(std::move(backends)) {}

MachineMidiOutput::~MachineMidiOutput() {
    // Runs before the members are destroyed, while m_openOutput still points to a live backend.
    close();
}

void MachineMidiOutput::refresh() {
    m_entries.clear();
    m_listed = true;
    // Backends A with two devices and B with one give (A,0), (A,1), (B,0), so index 2 is B's
    // device 0. The entries borrow pointers that m_backends owns. A recount leaves an open device
    // alone, since m_openOutput points to the backend and not to an entry.
    for (const std::unique_ptr<MidiOutput> &backend : m_backends) {
        const int count = backend->deviceCount();
        for (int i = 0; i < count; ++i)
            m_entries.push_back({backend.get(), i});
    }
}

// Counts only if nothing has been counted yet. Every index outside the list gives nullopt, -1
// included, so open() has to turn -1 into 0 before it asks.
std::optional<MachineMidiOutput::Entry> MachineMidiOutput::entry(int index) {
    if (!m_listed)
        refresh();
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return std::nullopt;
    return m_entries[static_cast<std::size_t>(index)];
}

int MachineMidiOutput::deviceCount() {
    refresh();
    return static_cast<int>(m_entries.size());
}

QString MachineMidiOutput::deviceName(int index) {
    const std::optional<Entry> found = entry(index);
    if (!found)
        return {};
    return found->output->deviceName(found->localIndex).left(kMaxNameLength);
}

bool MachineMidiOutput::open(int index) {
    // Closing first means that a failed open leaves no device open, not even the previous one.
    close();
    const std::optional<Entry> found = entry(index == -1 ? 0 : index);
    // Set before the attempt, so that problem() can ask the backend after a failed open. An index
    // without a device clears it, and close() leaves it as it is.
    m_triedOutput = found ? found->output : nullptr;
    if (!found || !found->output->open(found->localIndex))
        return false;
    m_openOutput = found->output;
    return true;
}

void MachineMidiOutput::close() {
    if (!m_openOutput)
        return;
    m_openOutput->close();
    m_openOutput = nullptr;
}

bool MachineMidiOutput::sendShortMessage(std::uint32_t message) {
    return m_openOutput && m_openOutput->sendShortMessage(message);
}

bool MachineMidiOutput::playedOut() {
    return !m_openOutput || m_openOutput->playedOut();
}

bool MachineMidiOutput::readyToSound() {
    return !m_openOutput || m_openOutput->readyToSound();
}

Problem MachineMidiOutput::problem() {
    return m_triedOutput ? m_triedOutput->problem() : Problem();
}

namespace {

/// The tracer as a device of the list, with the log it writes to.
class OwnedTraceOutput final : public MidiOutput {
public:
    OwnedTraceOutput(SoundServices &clock, TraceLog::Sink sink)
        : m_log(std::move(sink)), m_trace(clock, m_log) {}
    int deviceCount() override { return m_trace.deviceCount(); }
    QString deviceName(int index) override { return m_trace.deviceName(index); }
    bool open(int index) override { return m_trace.open(index); }
    void close() override { m_trace.close(); }
    bool sendShortMessage(std::uint32_t message) override {
        return m_trace.sendShortMessage(message);
    }

private:
    // Must stay declared before m_trace, which is constructed with it: members are built in this
    // order and destroyed in reverse.
    TraceLog m_log;
    TraceMidiOutput m_trace;
};

/// One MIDI backend: its id in the lists, and how it is made (nullptr: not with these options).
struct BackendChoice {
    const char *id;
    std::unique_ptr<MidiOutput> (*make)(const MachineMidiOptions &options);
};

/// Every MIDI backend, in the default order of the device list. The option parsing, the help
/// texts, the shell completion (through the help) and the factory all read this table.
constexpr std::array kBackends{
    BackendChoice{"synth",
                  [](const MachineMidiOptions &options) -> std::unique_ptr<MidiOutput> {
                      return std::make_unique<SynthMidiOutput>(options.audio, options.soundFont);
                  }},
    BackendChoice{"alsa",
                  [](const MachineMidiOptions &options) -> std::unique_ptr<MidiOutput> {
                      return std::make_unique<RtMidiPortOutput>(RtMidiPortOutput::Api::Alsa,
                                                                options.clientName);
                  }},
    BackendChoice{"jack",
                  [](const MachineMidiOptions &options) -> std::unique_ptr<MidiOutput> {
                      return std::make_unique<JackMidiOutput>(options.clientName);
                  }},
    BackendChoice{"trace",
                  [](const MachineMidiOptions &options) -> std::unique_ptr<MidiOutput> {
                      // The clock is dereferenced below, so a null one must stop here.
                      if (!options.traceClock || !options.traceSink)
                          return nullptr;
                      return std::make_unique<OwnedTraceOutput>(*options.traceClock,
                                                                options.traceSink);
                  }},
    BackendChoice{"null",
                  [](const MachineMidiOptions &) -> std::unique_ptr<MidiOutput> {
                      return std::make_unique<NullMidiOutput>();
                  }},
};

std::unique_ptr<MidiOutput> makeBackend(const QString &id, const MachineMidiOptions &options) {
    for (const BackendChoice &choice : kBackends) {
        if (id == QLatin1String(choice.id))
            return choice.make(options);
    }
    return nullptr;
}

} // namespace

QStringList MachineMidiOptions::defaultBackendIds() {
    QStringList ids;
    for (const BackendChoice &choice : kBackends)
        ids << QLatin1String(choice.id);
    return ids;
}

QStringList MachineMidiOptions::knownBackendIds() {
    return defaultBackendIds();
}

std::optional<QStringList> MachineMidiOptions::parseBackendList(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed == u"none")
        return QStringList{};
    QStringList ids;
    // Empty text splits into one empty part, which is no known id, so it gives nullopt; so does
    // "synth,,jack". "synth, jack" passes because each part is trimmed. "none" next to another id
    // fails, as the table does not hold it.
    for (const QString &part : trimmed.split(u',')) {
        const QString id = part.trimmed();
        if (!knownBackendIds().contains(id) || ids.contains(id))
            return std::nullopt;
        ids << id;
    }
    return ids;
}

std::unique_ptr<MachineMidiOutput> makeMachineMidiOutput(const MachineMidiOptions &options) {
    std::vector<std::unique_ptr<MidiOutput>> backends;
    for (const QString &id : options.backends) {
        // An unknown id or a trace without clock or sink yields null and is skipped; refresh()
        // dereferences every backend it holds.
        if (auto output = makeBackend(id, options))
            backends.push_back(std::move(output));
    }
    return std::make_unique<MachineMidiOutput>(std::move(backends));
}

} // namespace ruvo
