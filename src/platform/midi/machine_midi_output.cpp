#include "platform/midi/machine_midi_output.h"

#include "platform/jack/jack_midi_output.h"
#include "platform/null/null_midi_output.h"
#include "platform/rtmidi/rtmidi_port_output.h"
#include "platform/synth/synth_midi_output.h"
#include "platform/trace/trace_midi_output.h"

namespace ruvo {

MachineMidiOutput::MachineMidiOutput(std::vector<Backend> backends)
    : m_backends(std::move(backends)) {}

MachineMidiOutput::~MachineMidiOutput() {
    close();
}

void MachineMidiOutput::refresh() {
    m_entries.clear();
    m_listed = true;
    for (const Backend &backend : m_backends) {
        const int count = backend.output->deviceCount();
        for (int i = 0; i < count; ++i)
            m_entries.push_back({backend.output.get(), i});
    }
}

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
    close();
    const std::optional<Entry> found = entry(index == -1 ? 0 : index);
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

QStringList MachineMidiOutput::backendIds() const {
    QStringList ids;
    for (const Backend &backend : m_backends)
        ids << backend.id;
    return ids;
}

MidiOutput *MachineMidiOutput::backend(const QString &id) const {
    for (const Backend &backend : m_backends) {
        if (backend.id == id)
            return backend.output.get();
    }
    return nullptr;
}

QStringList MachineMidiOptions::defaultBackendIds() {
    return {QStringLiteral("synth"), QStringLiteral("alsa"), QStringLiteral("jack"),
            QStringLiteral("trace"), QStringLiteral("null")};
}

QStringList MachineMidiOptions::knownBackendIds() {
    return defaultBackendIds();
}

std::optional<QStringList> MachineMidiOptions::parseBackendList(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed == u"none")
        return QStringList{};
    QStringList ids;
    for (const QString &part : trimmed.split(u',')) {
        const QString id = part.trimmed();
        if (!knownBackendIds().contains(id) || ids.contains(id))
            return std::nullopt;
        ids << id;
    }
    return ids;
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
    TraceLog m_log;
    TraceMidiOutput m_trace;
};

std::unique_ptr<MidiOutput> makeBackend(const QString &id, const MachineMidiOptions &options) {
    if (id == u"synth")
        return std::make_unique<SynthMidiOutput>(options.audio, options.soundFont);
    if (id == u"alsa")
        return std::make_unique<RtMidiPortOutput>(RtMidiPortOutput::Api::Alsa, options.clientName);
    if (id == u"jack")
        return std::make_unique<JackMidiOutput>(options.clientName);
    if (id == u"trace" && options.traceClock && options.traceSink)
        return std::make_unique<OwnedTraceOutput>(*options.traceClock, options.traceSink);
    if (id == u"null")
        return std::make_unique<NullMidiOutput>();
    return nullptr;
}

} // namespace

std::unique_ptr<MachineMidiOutput> makeMachineMidiOutput(const MachineMidiOptions &options) {
    std::vector<MachineMidiOutput::Backend> backends;
    for (const QString &id : options.backends) {
        if (auto output = makeBackend(id, options))
            backends.push_back({id, std::move(output)});
    }
    return std::make_unique<MachineMidiOutput>(std::move(backends));
}

} // namespace ruvo
