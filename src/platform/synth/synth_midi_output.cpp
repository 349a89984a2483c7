#include "platform/synth/synth_midi_output.h"

#include "platform/audio/audio_timeline.h"
#include "platform/realtime/address_space_limit.h"
#include "platform/synth/sound_font.h"
#include "platform/synth/sound_font_modulators.h"
#include "platform/synth/synth_renderer.h"
#include "platform/synth/timed_synth_source.h"

#include <QStringList>
#include <algorithm>
#include <atomic>
#include <system_error>
#include <vector>

namespace ruvo {

namespace {

/// The address space a connection to a sound server takes, with room to spare: PulseAudio's
/// pools of shared memory, the client's and the server's. Measured here: under a limit of
/// 256 MiB the connection failed, under 400 MiB it held.
constexpr std::size_t kSoundServerBytes = std::size_t(256) << 20;

/// "no sound output could be opened (PulseAudio: no sound server (REASON); ALSA: no sound
/// card)", as the command line says it; the windows say it themselves, in Russian.
QString noSoundOutputText(const AudioOutput *audio) {
    const std::optional<SoundOutputFailure> failure =
        audio ? audio->openFailure() : std::optional<SoundOutputFailure>();
    QStringList why;
    if (failure && failure->silentChosen)
        why << QStringLiteral("the silent output was chosen");
    for (const AudioApiFailure &api : failure ? failure->apis : QList<AudioApiFailure>{}) {
        QString line = api.api == u"pulse"  ? QStringLiteral("PulseAudio")
                       : api.api == u"jack" ? QStringLiteral("JACK")
                       : api.api == u"alsa" ? QStringLiteral("ALSA")
                                            : api.api;
        switch (api.kind) {
        case AudioApiFailure::Kind::NoServer:
            line += QStringLiteral(": no sound server");
            break;
        case AudioApiFailure::Kind::NoDevice:
            line += QStringLiteral(": no sound card");
            break;
        case AudioApiFailure::Kind::StreamRefused:
            line += QStringLiteral(": the output device refused the stream");
            break;
        }
        if (!api.reason.isEmpty())
            line += QStringLiteral(" (%1)").arg(api.reason);
        why << line;
    }
    // PulseAudio maps pools of shared memory of 64 MiB on either side, and words a mapping
    // that the address space has no room for as a protocol error
    if (!addressSpaceFree(kSoundServerBytes))
        why << QStringLiteral("out of memory: the address space left is less than a sound "
                              "server's shared memory takes");
    const QString none = QStringLiteral("no sound output could be opened");
    return why.isEmpty() ? none
                         : none + QStringLiteral(" (%1)").arg(why.join(QStringLiteral("; ")));
}

} // namespace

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
        m_openProblem = Problem::text(noSoundOutputText(m_audio.get()));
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
