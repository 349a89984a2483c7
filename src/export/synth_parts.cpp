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
constexpr std::size_t kChunksAhead = 16;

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

/// How busy each key of each channel keeps a synthesizer: the milliseconds its notes sound,
/// each until the key is struck again, at most kBusyNoteMs.
using KeyLoads = std::array<std::array<std::int64_t, 128>, 16>;
KeyLoads keyLoadsOf(const PerformanceEvents &events, std::uint32_t endMs) {
    KeyLoads loads{};
    std::array<std::array<std::int64_t, 128>, 16> struck;
    for (auto &channel : struck)
        channel.fill(-1);
    const auto addNote = [&](std::size_t channel, std::size_t key, std::int64_t untilMs) {
        if (struck[channel][key] >= 0)
            loads[channel][key] +=
                std::min<std::int64_t>(untilMs - struck[channel][key], kBusyNoteMs) + 1;
    };
    for (const PerformanceEvent &event : events) {
        const std::uint32_t status = event.message & 0xFF;
        if (event.kind != PerformanceEvent::Midi || (status & 0xF0) != 0x90 ||
            ((event.message >> 16) & 0x7F) == 0)
            continue;
        const std::size_t channel = status & 0x0F, key = (event.message >> 8) & 0x7F;
        addNote(channel, key, event.ms);
        struck[channel][key] = event.ms;
    }
    for (std::size_t channel = 0; channel < 16; ++channel)
        for (std::size_t key = 0; key < 128; ++key)
            addNote(channel, key, std::int64_t(endMs) + kBusyNoteMs);
    return loads;
}

std::int64_t loadOf(const std::array<std::int64_t, 128> &keys) {
    std::int64_t sum = 0;
    for (std::int64_t load : keys)
        sum += load;
    return sum;
}

/// Whole channels shared among `parts` synthesizers, the busiest first onto the least busy.
std::vector<SynthPart> groupChannels(const std::vector<int> &channels,
                                     const std::array<std::int64_t, 16> &loads, int parts) {
    std::vector<SynthPart> groups(static_cast<std::size_t>(parts));
    std::vector<std::int64_t> load(groups.size(), 0);
    for (int channel : channels) {
        const auto least =
            static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        groups[least].channels |= std::uint16_t(1u << channel);
        load[least] += loads[static_cast<std::size_t>(channel)] + 1;
    }
    std::erase_if(groups, [](const SynthPart &part) { return part.channels == 0; });
    return groups;
}

/// The keys of `channel` shared among `parts` synthesizers, the busiest first onto the least
/// busy.
std::vector<SynthPart> splitKeys(int channel, const std::array<std::int64_t, 128> &keyLoads,
                                 int parts) {
    std::vector<SynthPart> split(static_cast<std::size_t>(parts));
    std::vector<std::int64_t> load(split.size(), 0);
    std::array<int, 128> keys;
    for (int key = 0; key < 128; ++key)
        keys[static_cast<std::size_t>(key)] = key;
    std::stable_sort(keys.begin(), keys.end(), [&keyLoads](int a, int b) {
        return keyLoads[static_cast<std::size_t>(a)] > keyLoads[static_cast<std::size_t>(b)];
    });
    for (SynthPart &part : split) {
        part.channels = std::uint16_t(1u << channel);
        part.keys.reset();
    }
    for (int key : keys) {
        const auto least =
            static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        split[least].keys.set(static_cast<std::size_t>(key));
        load[least] += keyLoads[static_cast<std::size_t>(key)];
    }
    return split;
}

} // namespace

bool SynthPart::plays(std::uint32_t message) const {
    const int status = static_cast<int>(message & 0xFF);
    if (status >= 0xF0)
        return true;
    if (!(channels & (1u << (status & 0x0F))))
        return false;
    return !isNoteMessage(status) || keys.test((message >> 8) & 0x7F);
}

std::vector<SynthPart> planSynthParts(const Performance &performance, int synthesizers) {
    const std::uint16_t used = performance.events.midiChannels();
    if (synthesizers <= 1 || !used)
        return {SynthPart{0xFFFF}};
    const KeyLoads keyLoads = keyLoadsOf(performance.events, performance.endMs);
    std::array<std::int64_t, 16> loads{};
    std::vector<int> channels;
    for (int channel = 0; channel < 16; ++channel) {
        if (!(used & (1u << channel)))
            continue;
        channels.push_back(channel);
        loads[static_cast<std::size_t>(channel)] =
            loadOf(keyLoads[static_cast<std::size_t>(channel)]);
    }
    std::stable_sort(channels.begin(), channels.end(), [&loads](int a, int b) {
        return loads[static_cast<std::size_t>(a)] > loads[static_cast<std::size_t>(b)];
    });
    if (static_cast<int>(channels.size()) >= synthesizers)
        return groupChannels(channels, loads, synthesizers);

    // one synthesizer a channel, and the spare ones to the channels busiest for each
    std::array<int, 16> parts{};
    for (int channel : channels)
        parts[static_cast<std::size_t>(channel)] = 1;
    for (int spare = synthesizers - static_cast<int>(channels.size()); spare > 0; --spare) {
        int busiest = -1;
        double most = 0.0;
        for (int channel : channels) {
            const auto c = static_cast<std::size_t>(channel);
            const double perPart = static_cast<double>(loads[c]) / parts[c];
            if (channel != kDrumChannel && perPart > most) {
                most = perPart;
                busiest = channel;
            }
        }
        if (busiest < 0)
            break;
        ++parts[static_cast<std::size_t>(busiest)];
    }
    std::sort(channels.begin(), channels.end());
    std::vector<SynthPart> plan;
    for (int channel : channels) {
        const auto c = static_cast<std::size_t>(channel);
        if (parts[c] == 1) {
            plan.push_back({std::uint16_t(1u << channel)});
            continue;
        }
        for (const SynthPart &part : splitKeys(channel, keyLoads[c], parts[c]))
            plan.push_back(part);
    }
    return plan;
}

int defaultSynthesizers(qint64 soundFontBytes) {
    const qint64 copies = kSoundFontCopiesBytes / std::max<qint64>(1, soundFontBytes);
    const int most = static_cast<int>(std::clamp<qint64>(copies, 1, kMostSynthesizers));
    return std::clamp(QThread::idealThreadCount(), 1, most);
}

PartStream::PartStream(const Performance &performance, SynthPart part, const QString &soundFont,
                       int sampleRate, std::int64_t releaseFrame, int tailFrames,
                       std::int64_t lastFrame)
    : m_performance(performance), m_part(part), m_rate(sampleRate), m_releaseFrame(releaseFrame),
      m_tailFrames(tailFrames), m_lastFrame(lastFrame), m_loaded(m_loadedPromise.get_future()),
      m_chunks(kChunksAhead), m_emptied(kChunksAhead + 2) {
    m_thread = std::thread([this, soundFont] { run(soundFont); });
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
        if (m_at == m_current.size()) {
            auto next = m_chunks.pop();
            if (!next)
                return; // past the end: silence
            m_emptied.tryPush(std::move(m_current));
            m_current = std::move(*next);
            m_at = 0;
        }
        const std::size_t n = std::min(wanted, m_current.size() - m_at);
        addSamples(out, m_current.data() + m_at, n);
        out += n;
        m_at += n;
        wanted -= n;
    }
}

/// Renders the part into the queue. The synthesizer renders ahead in whole blocks of 64
/// frames as far as each call asks, and a message sounds from the first block it has not yet
/// rendered; so every part makes the very calls one synthesizer of the whole performance makes:
/// up to each message of every part, in pieces of at most kRenderFrames, then the tail in
/// pieces of `tailFrames`.
void PartStream::run(const QString &soundFont) {
    // made on this thread: its processor settings are this thread's
    SynthRenderer synth(soundFont, m_rate);
    m_loadedPromise.set_value(synth.loaded());
    if (!synth.loaded()) {
        m_chunks.finish();
        return;
    }
    std::vector<float> chunk;
    std::int64_t frame = 0;
    // renders `frames` at once into the chunk, sending it on once it is long enough
    const auto render = [&](int frames) {
        const std::size_t at = chunk.size();
        chunk.resize(at + static_cast<std::size_t>(frames) * 2);
        synth.render(chunk.data() + at, frames);
        frame += frames;
        if (chunk.size() < static_cast<std::size_t>(kChunkFrames) * 2)
            return true;
        const bool taken = m_chunks.push(std::move(chunk));
        chunk = m_emptied.tryPop().value_or(std::vector<float>{});
        chunk.clear();
        chunk.reserve(static_cast<std::size_t>(kChunkFrames + kRenderFrames) * 2);
        return taken;
    };
    const auto renderUntil = [&](std::int64_t until) {
        while (frame < until)
            if (!render(static_cast<int>(std::min<std::int64_t>(kRenderFrames, until - frame))))
                return false;
        return true;
    };
    for (const PerformanceEvent &event : m_performance.events) {
        if (event.kind != PerformanceEvent::Midi)
            continue;
        if (!renderUntil(frameAt(event.ms)))
            return; // the mix is done with this part
        if (m_part.plays(event.message))
            synth.handle(event.message);
    }
    if (!renderUntil(m_releaseFrame))
        return;
    constexpr std::uint32_t kAllNotesOff = 0x7B;
    for (std::uint32_t channel = 0; channel < 16; ++channel)
        synth.handle(0xB0 | channel | kAllNotesOff << 8);
    while (frame < m_lastFrame)
        if (!render(m_tailFrames))
            return;
    if (!chunk.empty() && !m_chunks.push(std::move(chunk)))
        return;
    m_chunks.finish();
}

SynthMix::SynthMix(const Performance &performance, const std::vector<SynthPart> &plan,
                   const QString &soundFont, int sampleRate, std::int64_t releaseFrame,
                   int tailFrames, std::int64_t lastFrame) {
    for (const SynthPart &part : plan)
        m_parts.push_back(std::make_unique<PartStream>(performance, part, soundFont, sampleRate,
                                                       releaseFrame, tailFrames, lastFrame));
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
