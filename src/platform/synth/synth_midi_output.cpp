#include "platform/synth/synth_midi_output.h"

#include "platform/audio/audio_timeline.h"
#include "platform/synth/sound_font.h"
#include "platform/synth/sound_font_modulators.h"
#include "platform/synth/synth_renderer.h"
#include "platform/synth/timed_synth_source.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace ruvo {

SynthMidiOutput::SynthMidiOutput(std::shared_ptr<AudioOutput> audio, const QString &soundFont)
    : m_audio(std::move(audio)), m_soundFont(findSoundFont(soundFont)),
      m_source(std::make_shared<TimedSynthSource>()) {}

SynthMidiOutput::~SynthMidiOutput() {
    close();
    if (m_loader.joinable())
        m_loader.join();
}

QString SynthMidiOutput::deviceName(int index) {
    return index == 0 ? QStringLiteral("synth") : QString();
}

bool SynthMidiOutput::open(int index) {
    close();
    if ((index != 0 && index != -1) || m_soundFont.isEmpty() || !m_audio || !m_audio->ensureOpen())
        return false;
    startLoading();
    m_audio->addSource(m_source);
    m_open = true;
    m_sentSinceOpen = false;
    return true;
}

void SynthMidiOutput::startLoading() {
    if (m_loader.joinable())
        return;
    std::promise<bool> loaded;
    m_loaded = loaded.get_future().share();
    m_loader = std::thread([source = m_source, path = m_soundFont, rate = m_audio->sampleRate(),
                            loaded = std::move(loaded)]() mutable {
        auto renderer = std::make_unique<SynthRenderer>(path, rate);
        const bool ok = renderer->loaded();
        if (ok)
            source->install(std::move(renderer), TimedSynthSource::chorusFor(path));
        loaded.set_value(ok);
    });
}

void SynthMidiOutput::close() {
    if (!m_open)
        return;
    m_open = false;
    m_audio->removeSource(m_source);
    // Whatever is still queued, and every note it leaves sounding, is cleared before the next
    // open's first message.
    m_source->push(SynthRenderer::kSystemReset, AudioTimeline::steadyNowNs());
}

bool SynthMidiOutput::sendShortMessage(std::uint32_t message) {
    if (!m_open || !m_source->push(message, AudioTimeline::steadyNowNs()))
        return false;
    m_sentSinceOpen = true;
    return true;
}

bool SynthMidiOutput::playedOut() {
    // Without a sound font nothing that was sent will ever sound.
    const bool loadFailed =
        m_loaded.valid() &&
        m_loaded.wait_for(std::chrono::seconds(0)) == std::future_status::ready && !m_loaded.get();
    if (!m_open || !m_sentSinceOpen || loadFailed)
        return true;
    // The audio callback runs as fast as the sink plays: once it has rendered this much
    // silence, what it rendered before has left the stream's buffers.
    const std::int64_t held =
        static_cast<std::int64_t>(m_audio->sampleRate()) * kStreamHoldMs.count() / 1000;
    return m_source->quietFor(held);
}

bool SynthMidiOutput::readyToSound() {
    return !m_open || !m_loaded.valid() ||
           m_loaded.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool SynthMidiOutput::waitUntilLoaded(std::chrono::milliseconds timeout) {
    if (!m_loaded.valid() || m_loaded.wait_for(timeout) != std::future_status::ready)
        return false;
    return m_loaded.get();
}

} // namespace ruvo
