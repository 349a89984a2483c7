/*
 * Sums the sources' samples into a cleared stereo buffer, for a live callback or an offline pass.
 * Each source sits at one index of two arrays: an owning pointer for the window thread and an
 * atomic raw pointer for rendering. Counters raised at the start and end of each pass show when a
 * removed source has no reader left.
 */
#include "platform/audio/audio_mixer.h"

#include <algorithm>

namespace ruvo {

void AudioMixer::addSource(std::shared_ptr<AudioSource> source) {
    if (!source)
        return;
    for (const auto &owner : m_owners) {
        if (owner == source)
            return;
    }
    for (std::size_t i = 0; i < kMaxSources; ++i) {
        if (!m_owners[i]) {
            m_owners[i] = std::move(source);
            // Published last: from this store on, a callback may render the source, so its owner
            // must already be in place.
            m_slots[i].store(m_owners[i].get());
            return;
        }
    }
}

void AudioMixer::removeSource(const std::shared_ptr<AudioSource> &source, bool callbacksRun) {
    for (std::size_t i = 0; i < kMaxSources; ++i) {
        if (source && m_owners[i] == source) {
            // The slot is cleared before the counter is read, so a callback not yet counted finds
            // null. If 41 have entered and 40 are done, the source stays until the 41st is done.
            m_slots[i].store(nullptr);
            m_retired.push_back({std::move(m_owners[i]), m_callbacksEntered.load()});
            m_owners[i].reset();
        }
    }
    releaseRetired(callbacksRun);
}

void AudioMixer::releaseRetired(bool callbacksRun) {
    const std::uint64_t done = m_callbacksDone.load();
    std::erase_if(m_retired,
                  [&](const Retired &r) { return !callbacksRun || done >= r.enteredAtRemoval; });
}

void AudioMixer::mix(float *out, int frames, int sampleRate, std::int64_t nowNs) {
    m_callbacksEntered.fetch_add(1);
    std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * kChannels, 0.0f);
    AudioBlock block;
    block.out = out;
    block.frames = frames;
    block.sampleRate = sampleRate;
    block.firstFrame = m_timeline.beginCallback(nowNs, frames, sampleRate);
    block.timeline = &m_timeline;
    block.leadFrames = m_leadFrames.load(std::memory_order_relaxed);
    renderSources(block);
    // Clamped only after summing, so 0.8 + 0.7 - 0.6 passes as 0.9.
    for (int i = 0; i < frames * kChannels; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    m_timeline.endCallback(frames);
    // Raised after the last use of a source pointer; earlier, a source could be destroyed while
    // rendering.
    m_callbacksDone.fetch_add(1);
}

void AudioMixer::mixOffline(float *out, int frames, int sampleRate, std::int64_t firstFrame) {
    m_callbacksEntered.fetch_add(1);
    std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * kChannels, 0.0f);
    AudioBlock block;
    block.out = out;
    block.frames = frames;
    block.sampleRate = sampleRate;
    block.firstFrame = firstFrame;
    renderSources(block);
    m_callbacksDone.fetch_add(1);
}

void AudioMixer::renderSources(const AudioBlock &block) {
    for (auto &slot : m_slots) {
        if (AudioSource *source = slot.load())
            source->render(block);
    }
}

} // namespace ruvo
