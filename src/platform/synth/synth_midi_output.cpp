#include "platform/synth/synth_midi_output.h"

#include "platform/audio/audio_timeline.h"
#include "platform/synth/sound_font.h"
#include "platform/synth/sound_font_modulators.h"
#include "platform/synth/synth_renderer.h"
#include "platform/synth/timed_synth_source.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <vector>

namespace ruvo {

SynthMidiOutput::SynthMidiOutput(std::shared_ptr<AudioOutput> audio, const QString &soundFont)
    : m_audio(std::move(audio)), m_fontChoice(chooseSoundFont(soundFont)),
      m_soundFont(m_fontChoice.path), m_source(std::make_shared<TimedSynthSource>()) {}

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
    m_openProblem = {};
    if (index != 0 && index != -1)
        return false;
    if (m_soundFont.isEmpty()) {
        m_openProblem = noSoundFontProblem(m_fontChoice);
        return false;
    }
    if (!m_audio || !m_audio->ensureOpen()) {
        m_openProblem = Problem::text(QStringLiteral("no sound output could be opened"));
        return false;
    }
    startLoading();
    m_audio->addSource(m_source);
    m_open = true;
    m_sentSinceOpen = false;
    return true;
}

void SynthMidiOutput::startLoading() {
    if (m_loader.joinable() || m_loaded.valid())
        return;
    std::promise<bool> loaded;
    m_loaded = loaded.get_future().share();
    auto load = [source = m_source, path = m_soundFont, rate = m_audio->sampleRate(),
                 error = m_loadError](std::promise<bool> &done) {
        auto renderer = std::make_unique<SynthRenderer>(path, rate);
        const bool ok = renderer->loaded();
        if (ok)
            source->install(std::move(renderer), TimedSynthSource::chorusFor(path));
        else
            *error = renderer->loadError() ? Problem(Problem::Kind::SoundFontNotLoaded, path)
                                                 .because(renderer->loadError())
                                           : Problem(Problem::Kind::SoundFontNotLoaded, path);
        done.set_value(ok);
    };
    try {
        m_loader = std::thread([load, loaded = std::move(loaded)]() mutable { load(loaded); });
    } catch (const std::system_error &) {
        // No thread to be had (a thread limit, no room for its stack): the font loads here,
        // and open() returns once it has.
        std::promise<bool> here;
        m_loaded = here.get_future().share();
        load(here);
    }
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

Problem SynthMidiOutput::problem() {
    if (m_openProblem)
        return m_openProblem;
    const bool loadFailed =
        m_loaded.valid() &&
        m_loaded.wait_for(std::chrono::seconds(0)) == std::future_status::ready && !m_loaded.get();
    return loadFailed ? *m_loadError : Problem();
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
