#pragma once
// The audio callback's work, apart from the device: it mixes the sample sources into each
// buffer and keeps the output's timeline. The audio output runs it from its stream's callback; an
// offline render of the stream (tests) runs it with the callback times it chooses, and an export
// renders the same sources through it into a file.
//
// The window thread adds and removes sources; the audio thread mixes them. The two threads
// share only atomics.

#include "platform/audio/audio_source.h"
#include "platform/audio/audio_timeline.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ruvo {

class AudioMixer {
public:
    static constexpr int kChannels = 2;
    static constexpr std::size_t kMaxSources = 8;

    /// `leadFrames`: the latency of timed sound (see AudioBlock::leadFrames).
    void setLeadFrames(std::int64_t leadFrames) { m_leadFrames.store(leadFrames); }
    std::int64_t leadFrames() const { return m_leadFrames.load(); }

    /// Window thread. Adding a source twice adds it once; at most kMaxSources.
    void addSource(std::shared_ptr<AudioSource> source);
    /// Window thread. The source is released once no callback can still read it: at once
    /// when `callbacksRun` is false (the stream does not run).
    void removeSource(const std::shared_ptr<AudioSource> &source, bool callbacksRun);

    /// Audio thread: fills `frames` frames of `out` with the sources' sum, clipped to [-1, 1],
    /// for a callback that began at steady time `nowNs`.
    void mix(float *out, int frames, int sampleRate, std::int64_t nowNs);

    /// An offline render (an export, one more sink on the mix): fills `frames` frames of `out`
    /// with the sources' sum from timeline frame `firstFrame` on, as a callback does, but with
    /// no clock (the sources place what they are given in frames) and no clipping (the file's
    /// writer scales the sum and clips). The thread that calls it stands for the audio thread.
    void mixOffline(float *out, int frames, int sampleRate, std::int64_t firstFrame);

    const AudioTimeline &timeline() const { return m_timeline; }

    /// Window thread: releases the removed sources that no callback can still read.
    void releaseRetired(bool callbacksRun);

private:
    void renderSources(const AudioBlock &block);

    AudioTimeline m_timeline;
    std::atomic<std::int64_t> m_leadFrames{0};
    // The window thread owns the sources; the callback sees raw pointers through the slots.
    std::array<std::shared_ptr<AudioSource>, kMaxSources> m_owners;
    std::array<std::atomic<AudioSource *>, kMaxSources> m_slots{};
    // A removed source is released only once every callback that might have read its slot
    // has finished.
    struct Retired {
        std::shared_ptr<AudioSource> source;
        std::uint64_t enteredAtRemoval;
    };
    std::vector<Retired> m_retired;
    std::atomic<std::uint64_t> m_callbacksEntered{0};
    std::atomic<std::uint64_t> m_callbacksDone{0};
};

} // namespace ruvo
