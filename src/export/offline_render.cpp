#include "export/offline_render.h"

#include "export/synth_parts.h"
#include "platform/audio/tone_generator.h"
#include "platform/synth/sound_font.h"
#include "platform/synth/sound_font_modulators.h"

#include <QFileInfo>

#include <cmath>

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
    : m_sink(sink), m_rate(sampleRate), m_block(std::size_t{2} * kBlockFrames),
      m_totalFrames(std::max<std::int64_t>(1, frameAt(performance.endMs))), m_progress(progress),
      m_cancelled(cancelled), m_tailFloor(tailFloor) {}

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

bool renderSpeaker(const Performance &performance, OfflineRenderer &renderer) {
    const int rate = renderer.sampleRate();
    ToneGenerator generator;
    const auto tones = [&](float *out, int frames) { generator.render(out, frames, rate); };
    for (const PerformanceEvent &event : performance.events) {
        if (event.kind != PerformanceEvent::Tone || event.durationMs <= 0 ||
            !ToneGenerator::canSound(event.hz, rate))
            continue;
        if (!renderer.renderUntil(renderer.frameAt(event.ms), tones))
            return false;
        const std::int64_t frames =
            renderer.frameAt(event.ms + static_cast<std::uint32_t>(event.durationMs)) -
            renderer.frame();
        generator.start(event.hz, frames, rate);
        if (!renderer.renderUntil(renderer.frame() + frames, tones))
            return false;
    }
    return renderer.renderUntil(renderer.frameAt(performance.endMs), tones);
}

bool renderMidi(const Performance &performance, OfflineRenderer &renderer, const QString &soundFont,
                int synthesizers, QString *error) {
    const QString font = findSoundFont(soundFont);
    if (font.isEmpty()) {
        *error = QStringLiteral("no General MIDI sound font found (install timgm6mb-soundfont)");
        return false;
    }
    // the auto-composition's last step lasts one step time
    const std::uint32_t end = performance.endMs + static_cast<std::uint32_t>(performance.stepMs);
    const std::int64_t releaseFrame = renderer.frameAt(end);
    const std::int64_t maxTailFrames =
        static_cast<std::int64_t>(kMaxTailMs) * renderer.sampleRate() / 1000;
    // the tail's last block may reach past its longest
    const std::int64_t lastFrame = releaseFrame + maxTailFrames + renderer.tailBlockFrames();
    if (synthesizers <= 0)
        synthesizers = defaultSynthesizers(QFileInfo(font).size());
    const PartStream::Render render{font,         renderer.sampleRate(),
                                    releaseFrame, renderer.tailBlockFrames(),
                                    lastFrame,    chorusSendFollowsOnlyController93(font)};
    SynthMix mix(performance, planSynthParts(performance, synthesizers), render);
    if (!mix.loaded()) {
        *error = QStringLiteral("the sound font %1 could not be loaded").arg(font);
        return false;
    }
    const auto voices = [&](float *out, int frames) { mix.addTo(out, frames); };
    // the parts play their messages themselves; the blocks still end at each of them
    for (const PerformanceEvent &event : performance.events) {
        if (event.kind != PerformanceEvent::Midi)
            continue;
        if (!renderer.renderUntil(renderer.frameAt(event.ms), voices))
            return false;
    }
    if (!renderer.renderUntil(releaseFrame, voices))
        return false;
    return renderer.renderTail(maxTailFrames, voices);
}

} // namespace ruvo
