/*
 * Pulls stereo blocks from an AudioMixer and hands them to a FrameSink, with the renderer's frame
 * counter as the only clock. renderSpeaker and renderMidi put their sources into the renderer's
 * mixer and then move that clock forward; VoiceInMix adds a voice to the same mix, so it has to be
 * there before the rendering starts. A sink that fails or a cancelled render comes back as false
 * through every level.
 */
#include "export/offline_render.h"

#include "export/synth_render.h"
#include "export/voice_source.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/tone_generator.h"
#include "platform/synth/sound_font.h"

#include <cmath>
#include <memory>
#include <optional>
#include <system_error>

namespace ruvo {

// `count` is in single samples, two to a stereo frame. Without samples the peak is 0.
float peakOf(const float *samples, std::size_t count) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// The progress and cancel functions are kept as references, so the caller's objects must outlive
// the renderer. The total is at least 1 because reportProgress divides by it, and frameAt already
// needs `m_rate`, which is declared ahead of it.
OfflineRenderer::OfflineRenderer(FrameSink &sink, int sampleRate, const Performance &performance,
                                 const std::function<void(double)> &progress,
                                 const std::function<bool()> &cancelled, float tailFloor)
    : m_sink(sink), m_rate(sampleRate), m_mixer(std::make_unique<AudioMixer>()),
      m_block(static_cast<std::size_t>(2 * kBlockFrames)),
      m_totalFrames(std::max<std::int64_t>(1, frameAt(performance.endMs))), m_progress(progress),
      m_cancelled(cancelled), m_tailFloor(tailFloor) {}

// Defined here because the header only declares AudioMixer, and the unique_ptr needs the whole
// type to delete it.
OfflineRenderer::~OfflineRenderer() = default;

void OfflineRenderer::reportProgress() {
    if (!m_progress)
        return;
    // Held at 1 because renderMidi goes on past the performance's end.
    const double done =
        std::min(1.0, static_cast<double>(m_frame) / static_cast<double>(m_totalFrames));
    // Reports in steps of at least one percent: with 1,000,000 frames, the tenth block of 1024 is
    // the first reported. The second test lets the end through even when the last step is smaller.
    if (done - m_lastReported >= 0.01 || done >= 1.0) {
        m_progress(done);
        m_lastReported = done;
    }
}

// Does nothing and returns true when `until` is already reached. The clock moves only after the
// sink took the block.
bool OfflineRenderer::renderUntil(std::int64_t until) {
    while (m_frame < until) {
        if (cancelled())
            return false;
        // The last block is cut so that the clock lands exactly on `until`: from 0 to 2500 the
        // blocks are 1024, 1024 and 452. renderSpeaker relies on this to start tones on their
        // frame.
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
    // A tail block can be longer than `m_block`, 2205 frames at 44100 Hz, so it has a buffer of
    // its own.
    std::vector<float> block(static_cast<std::size_t>(2 * n));
    while (m_frame < stop) {
        if (cancelled())
            return false;
        m_mixer->mixOffline(block.data(), n, m_rate, m_frame);
        if (!m_sink.write(block.data(), n))
            return false;
        m_frame += n;
        // Tested after the write, so the first quiet block is still part of the output. Blocks are
        // never cut here, so the tail may pass `maxFrames` by less than one block.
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
        // A skipped event needs no silence of its own: the next renderUntil fills its time.
        if (event.kind != PerformanceEvent::Tone || event.durationMs <= 0 ||
            !ToneGenerator::canSound(event.hz, rate))
            continue;
        if (!renderer.renderUntil(renderer.frameAt(event.ms)))
            return false;
        // The length is the distance from the clock to the tone's end, not the duration converted
        // alone, so rounding does not add up. At 44100 Hz, a tone at 10 ms lasting 5 ms runs from
        // frame 441 to 661, which is 220 frames. If the clock is already past the tone's start,
        // the tone is shortened and still ends on time.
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

/// How long the voice may sound after its last note's end: its breath and its last consonants.
constexpr std::uint32_t kVoiceAfterLastNoteMs = 600;

} // namespace

VoiceInMix::VoiceInMix(OfflineRenderer &renderer, const SungPart &sung) : m_renderer(renderer) {
    const int rate = renderer.sampleRate();
    // Takes the last note in the list as the one that ends last. Without notes the voice's end is
    // still set, to 600 ms; with a last note ending at 2000 ms it is frame 124800 at 48000 Hz.
    const std::uint32_t lastMs = sung.notes.empty() ? 0 : sung.notes.back().endMs;
    m_lastFrame = renderer.frameAt(lastMs + kVoiceAfterLastNoteMs);
    auto voice = std::make_unique<SungVoice>(sung.notes, *sung.speech, sung.voice, rate);
    m_source = std::make_shared<SungVoiceSource>(std::move(voice), m_lastFrame,
                                                 SungVoiceSource::Pace::WaitForFrames);
    m_renderer.mixer().addSource(m_source);
}

// Reaches into the renderer's mixer, so the renderer must outlive this object.
VoiceInMix::~VoiceInMix() {
    m_renderer.mixer().removeSource(m_source, false);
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
            addHere(shares.front(), performance, job);
        } else {
            std::vector<std::shared_ptr<AheadSynth>> ahead;
            ahead.reserve(shares.size());
            for (const TimedSynthSource::Share &share : shares)
                addAhead(share, performance, job, ahead);
            // Asked only after every share has its source, so waiting for one load does not delay
            // creating the next.
            for (const auto &source : ahead)
                keepLoad(source->loaded(), source->loadError());
        }
        // The mixer gets the sources last: if the construction throws before this, none is left
        // behind in it.
        for (const auto &source : m_sources)
            m_mixer.addSource(source);
    }
    // Without this, a second set made after a failed load would sound on top of the first.
    ~SynthSources() {
        for (const auto &source : m_sources)
            m_mixer.removeSource(source, false);
    }
    SynthSources(const SynthSources &) = delete;
    SynthSources &operator=(const SynthSources &) = delete;

    bool loaded() const { return m_loaded; }
    /// Why a source's sound font did not load: the first reason.
    const Problem &loadError() const { return m_loadError; }

private:
    /// `share` played on the thread that mixes.
    void addHere(const TimedSynthSource::Share &share, const Performance &performance,
                 const SynthJob &job) {
        auto played = std::make_shared<PlayedSynth>(share, performance.events, job);
        keepLoad(played->load(), played->loadError());
        m_sources.push_back(std::move(played));
    }
    /// `share` on a thread of its own; where the system gives no more threads, on the thread
    /// that mixes: the sum is the same, it only takes longer.
    void addAhead(const TimedSynthSource::Share &share, const Performance &performance,
                  const SynthJob &job, std::vector<std::shared_ptr<AheadSynth>> &ahead) {
        try {
            ahead.push_back(std::make_shared<AheadSynth>(share, performance.events, job));
        } catch (const std::system_error &) {
            addHere(share, performance, job);
            return;
        }
        // the sources mix in the order of their shares, whichever thread renders them
        m_sources.push_back(ahead.back());
    }
    // One failure makes the whole set count as not loaded, and later successes do not undo it.
    void keepLoad(bool loaded, const Problem &error) {
        if (!loaded && !m_loadError)
            m_loadError = error;
        m_loaded = m_loaded && loaded;
    }

    AudioMixer &m_mixer;
    std::vector<std::shared_ptr<AudioSource>> m_sources;
    bool m_loaded = true;
    Problem m_loadError;
};

} // namespace

bool renderMidi(const Performance &performance, OfflineRenderer &renderer, const QString &soundFont,
                int threads, Problem *error) {
    const SoundFontChoice choice = chooseSoundFont(soundFont);
    const QString &font = choice.path;
    // `error` is written without a test, so it must not be null.
    if (font.isEmpty()) {
        *error = noSoundFontProblem(choice);
        return false;
    }
    const int rate = renderer.sampleRate();
    // the auto-composition's last step lasts one step time
    const std::uint32_t end = performance.endMs + static_cast<std::uint32_t>(performance.stepMs);
    const std::int64_t releaseFrame = frameOfMs(end, rate);
    const std::int64_t maxTailFrames = static_cast<std::int64_t>(kMaxTailMs) * rate / 1000;
    // the tail's last block may reach past its longest
    const std::int64_t lastFrame = releaseFrame + maxTailFrames + renderer.tailBlockFrames();
    // Settled before the sources are made, so the retry below tests the real number of threads and
    // not the 0 that asks for a choice.
    if (threads <= 0)
        threads = synthThreadsFor(releaseFrame, rate);
    const SynthJob job{font, TimedSynthSource::chorusFor(font), rate, releaseFrame, lastFrame};
    std::optional<SynthSources> sources;
    sources.emplace(renderer.mixer(), performance, job, threads);
    // Each thread loads a font of its own: where memory is too short for them all, one thread
    // renders it all with one.
    if (!sources->loaded() && threads > 1) {
        // The first set leaves the mixer and gives up its sources before the single one is built,
        // so the two never hold memory together.
        sources.reset();
        sources.emplace(renderer.mixer(), performance, job, 1);
    }
    if (!sources->loaded()) {
        const Problem notLoaded(Problem::Kind::SoundFontNotLoaded, font);
        *error = sources->loadError() ? notLoaded.because(sources->loadError()) : notLoaded;
        return false;
    }
    // False from here means a cancelled render or a failing sink and leaves `error` untouched,
    // which tells it from a synthesizer that could not start.
    return renderer.renderUntil(releaseFrame) && renderer.renderTail(maxTailFrames);
}

} // namespace ruvo
