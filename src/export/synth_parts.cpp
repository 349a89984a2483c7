#include "export/synth_parts.h"

#include "platform/synth/synth_renderer.h"

#include <QThread>

#include <algorithm>
#include <array>

namespace ruvo {

namespace {

/// The General MIDI percussion channel (channel 10, counted from 1).
constexpr int kDrumChannel = 9;

/// Frames a part hands the mix at a time (at least), and chunks it may run ahead of it.
constexpr int kChunkFrames = 4096;
constexpr std::size_t kChunksAhead = 32;

/// FluidSynth renders in blocks of this many frames.
constexpr std::int64_t kSynthBlockFrames = 64;

/// to[i] += from[i] for `count` samples: the mix's inner loop, eight samples at a time so that
/// the compiler adds them at once.
void addSamples(float *__restrict to, const float *__restrict from, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (std::size_t k = 0; k < 8; ++k)
            to[i + k] += from[i + k];
    for (; i < count; ++i)
        to[i] += from[i];
}

bool isNoteMessage(int status) {
    const int kind = status & 0xF0;
    return kind == 0x80 || kind == 0x90 || kind == 0xA0;
}

/// A note-on with a velocity: velocity 0 is a note-off.
bool isStrike(std::uint32_t message) {
    return (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0;
}

/// True for a controller that binds a channel's notes to one another, across keys or time: the
/// sustain and sostenuto pedals, portamento and legato, and mono mode.
bool bindsNotes(std::uint32_t message) {
    if ((message & 0xF0) != 0xB0)
        return false;
    switch ((message >> 8) & 0x7F) {
    case 64:  // sustain
    case 65:  // portamento
    case 66:  // sostenuto
    case 68:  // legato
    case 84:  // portamento control
    case 126: // mono mode
        return true;
    default:
        return false;
    }
}

/// Follows each key's last strike and calls `busy(channel, ms)` for every note with the
/// milliseconds it keeps a synthesizer busy: until its key is struck again, at most kBusyNoteMs.
template <typename Busy>
void forEachNoteLoad(const PerformanceEvents &events, std::uint32_t endMs, Busy &&busy) {
    std::array<std::array<std::int64_t, 128>, 16> struck;
    for (auto &channel : struck)
        channel.fill(-1);
    const auto noteEnds = [&](std::size_t channel, std::size_t key, std::int64_t untilMs) {
        const std::int64_t at = struck[channel][key];
        if (at >= 0)
            busy(channel, std::min<std::int64_t>(untilMs - at, kBusyNoteMs) + 1);
    };
    for (const PerformanceEvent &event : events) {
        if (event.kind != PerformanceEvent::Midi || !isStrike(event.message))
            continue;
        const std::size_t channel = event.message & 0x0F, key = (event.message >> 8) & 0x7F;
        noteEnds(channel, key, event.ms);
        struck[channel][key] = event.ms;
    }
    for (std::size_t channel = 0; channel < 16; ++channel)
        for (std::size_t key = 0; key < 128; ++key)
            noteEnds(channel, key, std::int64_t(endMs) + kBusyNoteMs);
}

/// Adds whole channels to the parts, the busiest first onto the least busy.
void addWholeChannels(std::vector<SynthPart> &plan, const std::vector<int> &channels,
                      const std::array<std::int64_t, 16> &loads) {
    std::vector<std::int64_t> load(plan.size(), 0);
    for (int channel : channels) {
        const auto least =
            static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        plan[least].channels |= std::uint16_t(1u << channel);
        load[least] += loads[static_cast<std::size_t>(channel)] + 1;
    }
}

} // namespace

PartRouter::PartRouter(const std::vector<SynthPart> &plan, std::size_t part)
    : m_plan(plan), m_part(static_cast<int>(part)) {
    for (auto &channel : m_holder)
        channel.fill(-1);
}

int PartRouter::strikerOf(int channel, std::uint32_t ms) const {
    for (std::size_t i = 0; i < m_plan.size(); ++i)
        if (m_plan[i].strikes(channel, ms))
            return static_cast<int>(i);
    return -1;
}

int PartRouter::route(std::uint32_t ms, std::uint32_t message, std::array<std::uint32_t, 2> &out) {
    const int status = static_cast<int>(message & 0xFF);
    if (status >= 0xF0) {
        if (status == SynthRenderer::kSystemReset)
            for (auto &channel : m_holder)
                channel.fill(-1);
        out[0] = message;
        return 1;
    }
    const int channel = status & 0x0F;
    if (!(m_plan[static_cast<std::size_t>(m_part)].channels >> channel & 1))
        return 0;
    if (!isNoteMessage(status)) {
        out[0] = message;
        return 1;
    }
    const auto key = static_cast<std::size_t>((message >> 8) & 0x7F);
    std::int16_t &holder = m_holder[static_cast<std::size_t>(channel)][key];
    if (!isStrike(message)) {
        const int player = holder >= 0 ? holder : strikerOf(channel, ms);
        if (player != m_part)
            return 0;
        out[0] = message;
        return 1;
    }
    const int striker = strikerOf(channel, ms);
    int count = 0;
    // one synthesizer ends a key's sounding note when the key is struck again
    if (holder == m_part && striker != m_part)
        out[count++] = std::uint32_t(0x80 | channel) | std::uint32_t(key) << 8;
    if (striker == m_part)
        out[count++] = message;
    holder = static_cast<std::int16_t>(striker);
    return count;
}

std::vector<SynthPart> planSynthParts(const Performance &performance, int synthesizers) {
    const std::uint16_t used = performance.events.midiChannels();
    if (synthesizers <= 1 || !used)
        return {SynthPart{0xFFFF}};
    std::array<std::int64_t, 16> loads{};
    forEachNoteLoad(performance.events, performance.endMs,
                    [&loads](std::size_t channel, std::int64_t busy) { loads[channel] += busy; });
    std::uint16_t bound = 1u << kDrumChannel;
    for (const PerformanceEvent &event : performance.events)
        if (event.kind == PerformanceEvent::Midi && bindsNotes(event.message))
            bound |= std::uint16_t(1u << (event.message & 0x0F));
    bound &= used;
    std::vector<int> whole;
    for (int channel = 0; channel < 16; ++channel)
        if (bound >> channel & 1)
            whole.push_back(channel);
    std::stable_sort(whole.begin(), whole.end(), [&loads](int a, int b) {
        return loads[static_cast<std::size_t>(a)] > loads[static_cast<std::size_t>(b)];
    });
    const std::uint16_t inTurns = used & ~bound;
    std::vector<SynthPart> plan;
    plan.reserve(static_cast<std::size_t>(synthesizers));
    for (int turn = 0; turn < synthesizers; ++turn)
        plan.push_back(inTurns ? SynthPart{inTurns, inTurns, synthesizers, turn} : SynthPart{});
    addWholeChannels(plan, whole, loads);
    std::erase_if(plan, [](const SynthPart &part) { return part.channels == 0; });
    return plan;
}

int defaultSynthesizers(qint64 soundFontBytes) {
    const qint64 copies = kSoundFontCopiesBytes / std::max<qint64>(1, soundFontBytes);
    const int most = static_cast<int>(std::clamp<qint64>(copies, 1, kMostSynthesizers));
    return std::clamp(QThread::idealThreadCount(), 1, most);
}

PartStream::PartStream(const Performance &performance, const std::vector<SynthPart> &plan,
                       std::size_t part, const Render &render)
    : m_performance(performance), m_plan(plan), m_part(part), m_rate(render.sampleRate),
      m_releaseFrame(render.releaseFrame), m_tailFrames(render.tailFrames),
      m_lastFrame(render.lastFrame), m_chorusFollowsController93(render.chorusFollowsController93),
      m_loaded(m_loadedPromise.get_future()), m_chunks(kChunksAhead), m_emptied(kChunksAhead + 2) {
    m_thread = std::thread([this, soundFont = render.soundFont] { run(soundFont); });
}

PartStream::~PartStream() {
    m_chunks.close();
    m_emptied.close();
    m_thread.join();
}

bool PartStream::loaded() {
    if (m_loaded.valid())
        m_wasLoaded = m_loaded.get();
    return m_wasLoaded;
}

std::int64_t PartStream::frameAt(std::uint32_t ms) const {
    return static_cast<std::int64_t>(ms) * m_rate / 1000;
}

void PartStream::addTo(float *out, int frames) {
    std::size_t wanted = static_cast<std::size_t>(frames) * 2;
    while (wanted > 0) {
        const std::size_t size = m_current.samples.empty()
                                     ? static_cast<std::size_t>(m_current.silentFrames) * 2
                                     : m_current.samples.size();
        if (m_at == size) {
            auto next = m_chunks.pop();
            if (!next)
                return; // past the end: silence
            if (!m_current.samples.empty())
                m_emptied.tryPush(std::move(m_current.samples));
            m_current = std::move(*next);
            m_at = 0;
            continue;
        }
        const std::size_t n = std::min(wanted, size - m_at);
        if (!m_current.samples.empty())
            addSamples(out, m_current.samples.data() + m_at, n);
        out += n;
        m_at += n;
        wanted -= n;
    }
}

/// Counts the notes the part strikes, and plays them on a synthesizer sharing `synth`'s sound
/// font that only looks: whether a voice they start sends to the chorus, or the part turns
/// controller 93 up or sets a generator by NRPN (the chorus send among them).
PartStream::Survey PartStream::survey(const SynthRenderer &synth) const {
    constexpr std::uint32_t kChorusDepth = 93, kNrpnLsb = 98, kNrpnMsb = 99;
    const std::unique_ptr<SynthRenderer> looking = SynthRenderer::sharingFontOf(synth);
    Survey survey;
    survey.reachesChorus = !m_chorusFollowsController93 || !looking->loaded();
    PartRouter router(m_plan, m_part);
    std::array<std::uint32_t, 2> played{};
    for (const PerformanceEvent &event : m_performance.events) {
        if (event.kind != PerformanceEvent::Midi)
            continue;
        const int count = router.route(event.ms, event.message, played);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t message = played[static_cast<std::size_t>(i)];
            if (isStrike(message)) {
                ++survey.strikes;
                if (!survey.reachesChorus)
                    survey.reachesChorus = looking->strikesIntoChorus(message);
                continue;
            }
            const std::uint32_t controller = (message >> 8) & 0x7F, value = message >> 16;
            if ((message & 0xF0) == 0xB0 && ((controller == kChorusDepth && value != 0) ||
                                             controller == kNrpnLsb || controller == kNrpnMsb))
                survey.reachesChorus = true;
            if (!survey.reachesChorus && !isNoteMessage(static_cast<int>(message & 0xFF)))
                looking->handle(message);
        }
    }
    return survey;
}

/// One part's synthesizer rendering into the part's queue, frame by frame from 0: what it
/// renders, and the stretches of silence it passes over. The synthesizer renders ahead in whole
/// blocks of 64 frames as far as each call asks, and a message sounds from the first block it
/// has not yet rendered; so the part's messages sound at the blocks one synthesizer of the
/// whole performance sounds them at, however the calls are cut. Once it has no voice left, the
/// rest of the block it rendered ahead is its last sound: without the chorus, whole blocks of
/// silence follow up to its next message.
class PartStream::Writer {
public:
    Writer(PartStream &stream, SynthRenderer &synth, bool chorus)
        : m_stream(stream), m_synth(synth), m_chorus(chorus) {
        newChunk();
    }

    /// Renders (or passes over) the frames up to `until`, in pieces of at most kRenderFrames;
    /// false once the mix is done with the part.
    bool renderUntil(std::int64_t until) {
        while (m_frame < until) {
            const std::int64_t lastBlock = until / kSynthBlockFrames * kSynthBlockFrames;
            if (!m_chorus && lastBlock > m_frame && voiceless() && atBlock()) {
                if (!skip(lastBlock - m_frame))
                    return false;
                continue;
            }
            // without a voice, up to the end of the block rendered ahead, to skip from there
            const std::int64_t end = !m_chorus && voiceless()
                                         ? std::min(blockEnd(), until)
                                         : std::min<std::int64_t>(m_frame + kRenderFrames, until);
            if (!render(end - m_frame))
                return false;
        }
        return true;
    }

    /// Renders the next `frames` at once.
    bool render(std::int64_t frames) {
        const std::size_t at = m_chunk.samples.size();
        m_chunk.samples.resize(at + static_cast<std::size_t>(frames) * 2);
        m_synth.render(m_chunk.samples.data() + at, static_cast<int>(frames));
        m_frame += frames;
        if (!voiceless())
            m_lastVoiceFrame = m_frame;
        return m_chunk.samples.size() < static_cast<std::size_t>(kChunkFrames) * 2 || send();
    }

    /// True when nothing the synthesizer plays can sound any more: no voice, and for a chorus a
    /// second without one, far longer than its delays.
    bool silent() const {
        return voiceless() && (!m_chorus || m_frame - m_lastVoiceFrame >= m_stream.m_rate);
    }

    /// Renders what the synthesizer rendered ahead and hands over the rest; false once the
    /// mix is done with the part.
    bool finish() {
        if (!atBlock() && !render(blockEnd() - m_frame))
            return false;
        if (!m_chunk.samples.empty() && !send())
            return false;
        m_stream.m_chunks.finish();
        return true;
    }

    std::int64_t frame() const { return m_frame; }

private:
    bool voiceless() const { return m_synth.activeVoiceCount() == 0; }
    bool atBlock() const { return m_frame % kSynthBlockFrames == 0; }
    std::int64_t blockEnd() const { return (m_frame / kSynthBlockFrames + 1) * kSynthBlockFrames; }

    void newChunk() {
        m_chunk = Chunk{m_stream.m_emptied.tryPop().value_or(std::vector<float>{}), 0};
        m_chunk.samples.clear();
        m_chunk.samples.reserve(static_cast<std::size_t>(kChunkFrames + kRenderFrames) * 2);
    }
    bool send() {
        const bool taken = m_stream.m_chunks.push(std::move(m_chunk));
        newChunk();
        return taken;
    }
    /// `frames` of silence, for the mix to pass over.
    bool skip(std::int64_t frames) {
        if (!m_chunk.samples.empty() && !send())
            return false;
        m_frame += frames;
        return m_stream.m_chunks.push(Chunk{{}, frames});
    }

    PartStream &m_stream;
    SynthRenderer &m_synth;
    bool m_chorus;
    Chunk m_chunk;
    std::int64_t m_frame = 0;
    std::int64_t m_lastVoiceFrame = 0; ///< the end of the last render that had a voice
};

/// Renders the part into the queue: up to each of its messages, then, from `releaseFrame`, the
/// tail in pieces of `tailFrames`. Once no note of its own is left to strike and nothing sounds
/// any more, it is done: the rest is silence.
void PartStream::run(const QString &soundFont) {
    // made on this thread: its processor settings are this thread's
    SynthRenderer synth(soundFont, m_rate);
    m_loadedPromise.set_value(synth.loaded());
    if (!synth.loaded()) {
        m_chunks.finish();
        return;
    }
    const Survey surveyed = survey(synth);
    synth.setChorus(surveyed.reachesChorus);
    Writer writer(*this, synth, surveyed.reachesChorus);
    std::int64_t strikesLeft = surveyed.strikes;
    const auto done = [&] { return strikesLeft == 0 && writer.silent(); };
    std::array<std::uint32_t, 2> played{};
    PartRouter router(m_plan, m_part);
    for (const PerformanceEvent &event : m_performance.events) {
        if (event.kind != PerformanceEvent::Midi)
            continue;
        const int count = router.route(event.ms, event.message, played);
        if (count == 0)
            continue;
        if (done())
            break;
        if (!writer.renderUntil(frameAt(event.ms)))
            return; // the mix is done with this part
        for (int i = 0; i < count; ++i) {
            synth.handle(played[static_cast<std::size_t>(i)]);
            strikesLeft -= isStrike(played[static_cast<std::size_t>(i)]);
        }
    }
    if (!done()) {
        if (!writer.renderUntil(m_releaseFrame))
            return;
        constexpr std::uint32_t kAllNotesOff = 0x7B;
        for (std::uint32_t channel = 0; channel < 16; ++channel)
            synth.handle(0xB0 | channel | kAllNotesOff << 8);
    }
    while (writer.frame() < m_lastFrame && !done())
        if (!writer.render(m_tailFrames))
            return;
    writer.finish();
}

SynthMix::SynthMix(const Performance &performance, const std::vector<SynthPart> &plan,
                   const PartStream::Render &render) {
    for (std::size_t part = 0; part < plan.size(); ++part)
        m_parts.push_back(std::make_unique<PartStream>(performance, plan, part, render));
}

bool SynthMix::loaded() {
    bool all = true;
    for (const auto &part : m_parts)
        all = part->loaded() && all;
    return all;
}

void SynthMix::addTo(float *out, int frames) {
    for (const auto &part : m_parts)
        part->addTo(out, frames);
}

} // namespace ruvo
