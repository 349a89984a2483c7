#include "platform/synth/synth_midi_output.h"

#include "platform/synth/message_queue.h"
#include "platform/synth/sound_font.h"
#include "platform/synth/synth_renderer.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace ruvo {

/// The synthesizer on the audio thread. The window thread only pushes messages; the loader
/// thread installs the renderer once; the audio callback drains the messages into it and
/// renders.
class SynthMidiOutput::Source final : public AudioSource {
public:
    static constexpr int kChunkFrames = 1024;

    Source() : m_scratch(static_cast<std::size_t>(kChunkFrames) * 2) {}

    bool push(std::uint32_t message) { return m_messages.push(message); }

    /// Loader thread, once.
    void install(std::unique_ptr<SynthRenderer> renderer) {
        m_owned = std::move(renderer);
        m_renderer.store(m_owned.get(), std::memory_order_release);
    }

    void render(float *out, int frames, int) override {
        SynthRenderer *renderer = m_renderer.load(std::memory_order_acquire);
        // Until the font is loaded the messages stay queued.
        if (!renderer)
            return;
        m_messages.drain([renderer](std::uint32_t message) { renderer->handle(message); });
        while (frames > 0) {
            const int chunk = std::min(frames, kChunkFrames);
            renderer->render(m_scratch.data(), chunk);
            for (int i = 0; i < chunk * 2; ++i)
                out[i] += m_scratch[static_cast<std::size_t>(i)];
            out += static_cast<std::ptrdiff_t>(chunk) * 2;
            frames -= chunk;
        }
    }

private:
    MessageQueue<4096> m_messages;
    std::atomic<SynthRenderer *> m_renderer{nullptr};
    std::unique_ptr<SynthRenderer> m_owned;
    std::vector<float> m_scratch;
};

SynthMidiOutput::SynthMidiOutput(std::shared_ptr<AudioOutput> audio, QString soundFont)
    : m_audio(std::move(audio)), m_soundFont(findSoundFont(soundFont)),
      m_source(std::make_shared<Source>()) {}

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
            source->install(std::move(renderer));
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
    m_source->push(SynthRenderer::kSystemReset);
}

bool SynthMidiOutput::sendShortMessage(std::uint32_t message) {
    return m_open && m_source->push(message);
}

bool SynthMidiOutput::waitUntilLoaded(std::chrono::milliseconds timeout) {
    if (!m_loaded.valid() || m_loaded.wait_for(timeout) != std::future_status::ready)
        return false;
    return m_loaded.get();
}

} // namespace ruvo
