#include "platform/synth/timed_synth_source.h"

#include "platform/audio/audio_timeline.h"

#include <algorithm>

namespace ruvo {

namespace {

constexpr int kChunkFrames = 1024;

} // namespace

TimedSynthSource::TimedSynthSource() : m_scratch(static_cast<std::size_t>(kChunkFrames) * 2) {}

TimedSynthSource::~TimedSynthSource() {
    // The phases borrow the first one's font: they go first.
    while (m_phases.size() > 1)
        m_phases.pop_back();
}

void TimedSynthSource::install(std::unique_ptr<SynthRenderer> renderer) {
    install(std::move(renderer), AudioTimeline::steadyNowNs());
}

void TimedSynthSource::install(std::unique_ptr<SynthRenderer> renderer, std::int64_t installedNs) {
    if (!renderer)
        return;
    m_installedNs = installedNs;
    m_phases.push_back(std::move(renderer));
    for (int phase = 1; phase < kPhases; ++phase) {
        auto next = SynthRenderer::sharingFontOf(*m_phases.front());
        if (!next->loaded())
            break;
        // Phase p's blocks begin p * kPhaseFrames after phase 0's.
        const int preRoll = kFluidBlockFrames - phase * kPhaseFrames;
        next->render(m_scratch.data(), preRoll);
        m_phases.push_back(std::move(next));
    }
    m_installed.store(true, std::memory_order_release);
}

std::int64_t TimedSynthSource::dueFrame(const TimedMessage &message, const AudioBlock &block,
                                        std::int64_t frame) {
    if (!block.timeline)
        return frame;
    std::int64_t due = block.timeline->frameAt(message.sentNs) + block.leadFrames;
    // What was sent while the font loaded is late by the same time, so that a note keeps its
    // length and a melody its rhythm; the first of them sounds at the first free frame.
    if (message.sentNs < m_installedNs) {
        if (m_loadDelayFrames < 0)
            m_loadDelayFrames = std::max<std::int64_t>(0, frame - due);
        due += m_loadDelayFrames;
    }
    // Anything else that is late sounds at the first free frame.
    return std::max(frame, due);
}

void TimedSynthSource::render(const AudioBlock &block) {
    // Until the font is loaded the messages stay queued.
    if (!m_installed.load(std::memory_order_acquire))
        return;
    // While the source was detached the phases rendered nothing: their blocks keep their
    // places relative to the frames they did render.
    if (m_firstFrame < 0)
        m_firstFrame = block.firstFrame;
    else
        m_firstFrame += block.firstFrame - m_nextFrame;
    const std::int64_t end = block.firstFrame + block.frames;
    m_nextFrame = end;
    std::int64_t frame = block.firstFrame;
    while (const TimedMessage *next = m_messages.front()) {
        const std::int64_t due = dueFrame(*next, block, frame);
        if (due >= end)
            break;
        renderSpan(block, frame, due);
        frame = due;
        // before the queue shows the message taken: quietFor() never reads an old count
        m_quietFrames.store(0);
        dispatch(next->message, frame);
        m_messages.pop();
    }
    renderSpan(block, frame, end);
    if (anyVoiceSounds())
        m_quietFrames.store(0);
    else
        m_quietFrames.fetch_add(block.frames);
}

bool TimedSynthSource::anyVoiceSounds() const {
    for (const auto &phase : m_phases) {
        if (phase->activeVoiceCount() > 0)
            return true;
    }
    return false;
}

void TimedSynthSource::renderSpan(const AudioBlock &block, std::int64_t from, std::int64_t to) {
    for (const auto &phase : m_phases) {
        float *out = block.out + 2 * (from - block.firstFrame);
        for (auto left = to - from; left > 0;) {
            const int chunk = static_cast<int>(std::min<std::int64_t>(left, kChunkFrames));
            phase->render(m_scratch.data(), chunk);
            for (int i = 0; i < chunk * 2; ++i)
                out[i] += m_scratch[static_cast<std::size_t>(i)];
            out += static_cast<std::ptrdiff_t>(chunk) * 2;
            left -= chunk;
        }
    }
}

void TimedSynthSource::toAll(std::uint32_t message) {
    for (const auto &phase : m_phases)
        phase->handle(message);
}

void TimedSynthSource::dispatch(std::uint32_t message, std::int64_t frame) {
    constexpr int kAllSoundOff = 120;
    constexpr int kAllNotesOff = 123;
    const int status = static_cast<int>(message & 0xF0);
    const auto channel = static_cast<std::size_t>(message & 0x0F);
    const auto key = static_cast<std::size_t>((message >> 8) & 0x7F);
    const int velocity = static_cast<int>((message >> 16) & 0x7F);
    const bool noteOn = status == 0x90 && velocity > 0;
    const bool noteOff = status == 0x80 || (status == 0x90 && velocity == 0);
    if ((message & 0xFF) == static_cast<std::uint32_t>(SynthRenderer::kSystemReset) ||
        (status == 0xB0 && (key == kAllSoundOff || key == kAllNotesOff))) {
        if ((message & 0xFF) == static_cast<std::uint32_t>(SynthRenderer::kSystemReset))
            m_holder = {};
        else
            m_holder[channel].fill(0);
        toAll(message);
        return;
    }
    std::uint8_t &holder = m_holder[channel][key];
    if (noteOn) {
        // The phase whose block begins first at or after `frame`.
        const std::int64_t steps = (frame - m_firstFrame + kPhaseFrames - 1) / kPhaseFrames;
        const auto phase = static_cast<std::size_t>(steps % kPhases) % m_phases.size();
        if (holder != 0 && holder - 1u != phase)
            m_phases[holder - 1u]->handle(0x80 | channel | key << 8); // the same key again
        holder = static_cast<std::uint8_t>(phase + 1);
        m_phases[phase]->handle(message);
        return;
    }
    if (noteOff && holder != 0) {
        m_phases[holder - 1u]->handle(message);
        holder = 0;
        return;
    }
    toAll(message);
}

} // namespace ruvo
