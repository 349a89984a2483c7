#include "export/offline_render.h"

#include "export/synth_render.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/tone_generator.h"
#include "platform/synth/sound_font.h"

#include <cmath>
#include <memory>

namespace ruvo {

float peakOf(const float *samples, std::size_t count) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

OfflineRenderer::OfflineRenderer(FrameSink &sink, int sampleRate, const Performance &performance,
                                 const std::function<void(double)> &progress,
                                 const std::function<bool()> &cancelled, float tailFloor)
    : m_sink(sink), m_rate(sampleRate), m_mixer(std::make_unique<AudioMixer>()),
      m_block(static_cast<std::size_t>(2 * kBlockFrames)),
      m_totalFrames(std::max<std::int64_t>(1, frameAt(performance.endMs))), m_progress(progress),
      m_cancelled(cancelled), m_tailFloor(tailFloor) {}

OfflineRenderer::~OfflineRenderer() = default;

void OfflineRenderer::reportProgress() {
    if (!m_progress)
        return;
    const double done =
        std::min(1.0, static_cast<double>(m_frame) / static_cast<double>(m_totalFrames));
    if (done - m_lastReported >= 0.01 || done >= 1.0) {
        m_progress(done);
        m_lastReported = done;
    }
}

bool OfflineRenderer::renderUntil(std::int64_t until) {
    while (m_frame < until) {
        if (cancelled())
            return false;
        const int n = static_cast<int>(std::min<std::int64_t>(kBlockFrames, until - m_frame));
        m_mixer->mixOffline(m_block.data(), n, m_rate, m_frame);
        if (!m_sink.write(m_block.data(), n))
            return false;
        m_frame += n;
        reportProgress();
    }
    return true;
}

bool OfflineRenderer::renderTail(std::int64_t maxFrames) {
    m_sink.beginTail();
    const std::int64_t stop = m_frame + maxFrames;
    const int n = tailBlockFrames();
    std::vector<float> block(static_cast<std::size_t>(2 * n));
    while (m_frame < stop) {
        if (cancelled())
            return false;
        m_mixer->mixOffline(block.data(), n, m_rate, m_frame);
        if (!m_sink.write(block.data(), n))
            return false;
        m_frame += n;
        if (peakOf(block.data(), block.size()) < m_tailFloor)
            break;
    }
    return true;
}

bool renderSpeaker(const Performance &performance, OfflineRenderer &renderer) {
    const int rate = renderer.sampleRate();
    const auto generator = std::make_shared<ToneGenerator>();
    renderer.mixer().addSource(generator);
    for (const PerformanceEvent &event : performance.events) {
        if (event.kind != PerformanceEvent::Tone || event.durationMs <= 0 ||
            !ToneGenerator::canSound(event.hz, rate))
            continue;
        if (!renderer.renderUntil(renderer.frameAt(event.ms)))
            return false;
        const std::int64_t frames =
            renderer.frameAt(event.ms + static_cast<std::uint32_t>(event.durationMs)) -
            renderer.frame();
        generator->start(event.hz, frames, rate);
        if (!renderer.renderUntil(renderer.frame() + frames))
            return false;
    }
    return renderer.renderUntil(renderer.frameAt(performance.endMs));
}

namespace {

/// The synthesizer's sources of an export in `mixer` while it lives: one on the thread that
/// mixes, or one for each share of the phases, on threads of their own.
class SynthSources {
public:
    SynthSources(AudioMixer &mixer, const Performance &performance, const SynthJob &job,
                 int threads)
        : m_mixer(mixer) {
        const auto shares = planSynthShares(performance.events, job.sampleRate, threads);
        if (shares.size() == 1) {
            auto played = std::make_shared<PlayedSynth>(shares.front(), performance.events, job);
            m_loaded = played->load();
            m_sources.push_back(std::move(played));
        } else {
            std::vector<std::shared_ptr<AheadSynth>> ahead;
            ahead.reserve(shares.size());
            for (const TimedSynthSource::Share &share : shares)
                ahead.push_back(std::make_shared<AheadSynth>(share, performance.events, job));
            m_loaded = true;
            for (const auto &source : ahead) {
                m_loaded = source->loaded() && m_loaded;
                m_sources.push_back(source);
            }
        }
        for (const auto &source : m_sources)
            m_mixer.addSource(source);
    }
    ~SynthSources() {
        for (const auto &source : m_sources)
            m_mixer.removeSource(source, false);
    }
    SynthSources(const SynthSources &) = delete;
    SynthSources &operator=(const SynthSources &) = delete;

    bool loaded() const { return m_loaded; }

private:
    AudioMixer &m_mixer;
    std::vector<std::shared_ptr<AudioSource>> m_sources;
    bool m_loaded = false;
};

} // namespace

bool renderMidi(const Performance &performance, OfflineRenderer &renderer, const QString &soundFont,
                int threads, Problem *error) {
    const QString font = findSoundFont(soundFont);
    if (font.isEmpty()) {
        *error = Problem(Problem::Kind::NoSoundFont);
        return false;
    }
    const int rate = renderer.sampleRate();
    // the auto-composition's last step lasts one step time
    const std::uint32_t end = performance.endMs + static_cast<std::uint32_t>(performance.stepMs);
    const std::int64_t releaseFrame = frameOfMs(end, rate);
    const std::int64_t maxTailFrames = static_cast<std::int64_t>(kMaxTailMs) * rate / 1000;
    // the tail's last block may reach past its longest
    const std::int64_t lastFrame = releaseFrame + maxTailFrames + renderer.tailBlockFrames();
    if (threads <= 0)
        threads = synthThreadsFor(releaseFrame, rate);
    const SynthJob job{font, TimedSynthSource::chorusFor(font), rate, releaseFrame, lastFrame};
    const SynthSources sources(renderer.mixer(), performance, job, threads);
    if (!sources.loaded()) {
        *error = Problem(Problem::Kind::SoundFontNotLoaded, font);
        return false;
    }
    return renderer.renderUntil(releaseFrame) && renderer.renderTail(maxTailFrames);
}

} // namespace ruvo
