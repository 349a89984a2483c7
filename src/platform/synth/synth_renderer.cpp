#include "platform/synth/synth_renderer.h"

#include "platform/realtime/address_space_limit.h"
#include "platform/synth/sound_font.h"

#include <QFileInfo>
#include <fluidsynth.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace ruvo {

namespace {

// The last error FluidSynth reported on this thread: what a font that did not load is told
// with. Fixed room, so that keeping it needs no memory.
thread_local std::array<char, 256> t_fluidError{};

void keepFluidError(int, const char *message, void *) {
    std::snprintf(t_fluidError.data(), t_fluidError.size(), "%s", message ? message : "");
}

// FluidSynth reports a missing preset or an unreadable file on stderr; the device's results
// already say what a caller needs to know, and an error is kept for the load's message.
void silenceFluidLog() {
    static const bool done = [] {
        fluid_set_log_function(FLUID_ERR, &keepFluidError, nullptr);
        for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
        return true;
    }();
    (void)done;
}

/// The address space a font load takes while it lasts, counted among the loads in progress
/// (the export's threads load theirs at once); a load looks for room for its own beside theirs.
class FontLoadRoom {
public:
    explicit FontLoadRoom(const QString &path)
        : m_bytes(soundFontLoadBytes(QFileInfo(path).size())),
          m_problem(soundFontLoadProblem(path, s_loading.fetch_add(m_bytes))) {}
    ~FontLoadRoom() { s_loading.fetch_sub(m_bytes); }
    FontLoadRoom(const FontLoadRoom &) = delete;
    FontLoadRoom &operator=(const FontLoadRoom &) = delete;

    /// Why the load cannot go on; empty when it can.
    const Problem &problem() const { return m_problem; }

private:
    static inline std::atomic<std::size_t> s_loading{0};
    std::size_t m_bytes;
    Problem m_problem;
};

// The first synthesizer a process makes fills FluidSynth's shared tables (unit conversions,
// interpolation, the default modulators) without a lock, and a synthesizer made on another
// thread meanwhile may copy them half filled: the export's parallel renders then came out
// louder now and then. One synthesizer is made at a time; loading their fonts still runs at
// once.
fluid_synth_t *newFluidSynth(fluid_settings_t *settings) {
    static std::mutex creating;
    std::lock_guard lock(creating);
    return new_fluid_synth(settings);
}

} // namespace

struct SynthRenderer::Fluid {
    fluid_settings_t *settings = nullptr;
    fluid_synth_t *synth = nullptr;
    fluid_sfont_t *borrowedFont = nullptr; // another renderer's, not ours to delete
    ~Fluid() {
        if (synth && borrowedFont)
            fluid_synth_remove_sfont(synth, borrowedFont);
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
};

SynthRenderer::SynthRenderer(const QString &soundFontPath, int sampleRate)
    : m_fluid(std::make_unique<Fluid>()), m_sampleRate(sampleRate) {
    if (soundFontPath.isEmpty()) {
        createSynth();
        return;
    }
    const FontLoadRoom room(soundFontPath);
    if (room.problem()) {
        m_loadError = room.problem();
        return;
    }
    if (!createSynth())
        return;
    t_fluidError.front() = '\0';
    m_loaded = fluid_synth_sfload(m_fluid->synth, soundFontPath.toLocal8Bit().constData(), 1) !=
               FLUID_FAILED;
    if (!m_loaded && t_fluidError.front() != '\0')
        m_loadError = Problem::text(QString::fromLocal8Bit(t_fluidError.data()));
}

std::unique_ptr<SynthRenderer> SynthRenderer::sharingFontOf(const SynthRenderer &fontOwner) {
    return std::unique_ptr<SynthRenderer>(new SynthRenderer(&fontOwner));
}

SynthRenderer::SynthRenderer(const SynthRenderer *fontOwner)
    : m_fluid(std::make_unique<Fluid>()), m_sampleRate(fontOwner->m_sampleRate) {
    if (!fontOwner->m_loaded) {
        m_loadError = fontOwner->m_loadError;
        return;
    }
    if (!createSynth())
        return;
    // FluidSynth's font is only read while voices play, and both synthesizers render on one
    // thread at a time.
    fluid_sfont_t *font = fluid_synth_get_sfont(fontOwner->m_fluid->synth, 0);
    if (font && fluid_synth_add_sfont(m_fluid->synth, font) != FLUID_FAILED) {
        m_fluid->borrowedFont = font;
        m_loaded = true;
    } else {
        m_loadError = Problem(Problem::Kind::OutOfMemory);
    }
}

bool SynthRenderer::createSynth() {
    const int sampleRate = m_sampleRate;
    silenceFluidLog();
    // FluidSynth's OpenMP regions run on this thread alone: renders repeat exactly, and where
    // memory is short no thread creation can fail inside the library and end the program.
    omp_set_num_threads(1);
    const Problem outOfMemory(Problem::Kind::OutOfMemory);
    if (!addressSpaceFree(kSynthesizerStartBytes)) {
        m_loadError = outOfMemory;
        return false;
    }
    m_fluid->settings = new_fluid_settings();
    if (!m_fluid->settings) {
        m_loadError = outOfMemory;
        return false;
    }
    fluid_settings_setnum(m_fluid->settings, "synth.sample-rate", sampleRate);
    // One core, so that renders repeat exactly; one thread at a time uses this object, so
    // FluidSynth's own API lock is not needed.
    fluid_settings_setint(m_fluid->settings, "synth.cpu-cores", 1);
    fluid_settings_setint(m_fluid->settings, "synth.threadsafe-api", 0);
    fluid_settings_setnum(m_fluid->settings, "synth.gain", kGain);
    // No reverb: at this gain its tail would ring on for 150 ms after a stop's All Sound Off,
    // which FluidSynth does not clear.
    fluid_settings_setint(m_fluid->settings, "synth.reverb.active", 0);
    m_fluid->synth = newFluidSynth(m_fluid->settings);
    if (!m_fluid->synth)
        m_loadError = outOfMemory;
    return m_fluid->synth != nullptr;
}

SynthRenderer::~SynthRenderer() = default;

void SynthRenderer::handle(std::uint32_t message) {
    fluid_synth_t *synth = m_fluid->synth;
    if (!synth)
        return;
    const int status = static_cast<int>(message & 0xFF);
    if (status == kSystemReset) {
        reset();
        return;
    }
    const int channel = status & 0x0F;
    const int data1 = static_cast<int>((message >> 8) & 0x7F);
    const int data2 = static_cast<int>((message >> 16) & 0x7F);
    switch (status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth, channel, data1);
        break;
    case 0x90:
        // velocity 0 is a note-off, as FluidSynth itself treats it
        fluid_synth_noteon(synth, channel, data1, data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth, channel, data1, data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth, channel, data1, data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth, channel, data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth, channel, data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth, channel, data1 | data2 << 7);
        break;
    default:
        break;
    }
}

void SynthRenderer::render(float *out, int frames) {
    if (!m_fluid->synth) {
        std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * 2, 0.0f);
        return;
    }
    fluid_synth_write_float(m_fluid->synth, frames, out, 0, 2, out, 1, 2);
}

int SynthRenderer::activeVoiceCount() const {
    return m_fluid->synth ? fluid_synth_get_active_voice_count(m_fluid->synth) : 0;
}

void SynthRenderer::setChorus(bool on) {
    if (m_fluid->synth)
        fluid_synth_chorus_on(m_fluid->synth, -1, on ? 1 : 0);
}

bool SynthRenderer::soundsIntoChorus() const {
    fluid_synth_t *synth = m_fluid->synth;
    if (!synth)
        return false;
    std::array<fluid_voice_t *, 256> voices{};
    fluid_synth_get_voicelist(synth, voices.data(), static_cast<int>(voices.size()), -1);
    for (fluid_voice_t *voice : voices) {
        if (voice && fluid_voice_gen_get(voice, GEN_CHORUSSEND) > 0.0f)
            return true;
    }
    return false;
}

int SynthRenderer::exclusiveClassOf(int channel, int key) const {
    fluid_synth_t *synth = m_fluid->synth;
    if (!synth)
        return 0;
    std::array<fluid_voice_t *, 256> voices{};
    fluid_synth_get_voicelist(synth, voices.data(), static_cast<int>(voices.size()), -1);
    for (fluid_voice_t *voice : voices) {
        if (voice && fluid_voice_is_on(voice) && fluid_voice_get_channel(voice) == channel &&
            fluid_voice_get_key(voice) == key) {
            if (const int exclusiveClass =
                    static_cast<int>(fluid_voice_gen_get(voice, GEN_EXCLUSIVECLASS)))
                return exclusiveClass;
        }
    }
    return 0;
}

void SynthRenderer::endExclusiveClass(int channel, int exclusiveClass) {
    fluid_synth_t *synth = m_fluid->synth;
    if (!synth || exclusiveClass == 0)
        return;
    // FluidSynth's own values for a voice its class cuts, found by listening to hi-hats
    constexpr float kFastReleaseTimecents = -200.0f;
    std::array<fluid_voice_t *, 256> voices{};
    fluid_synth_get_voicelist(synth, voices.data(), static_cast<int>(voices.size()), -1);
    std::array<bool, 128> keys{};
    for (fluid_voice_t *voice : voices) {
        if (!voice || !fluid_voice_is_playing(voice) || fluid_voice_get_channel(voice) != channel ||
            static_cast<int>(fluid_voice_gen_get(voice, GEN_EXCLUSIVECLASS)) != exclusiveClass)
            continue;
        fluid_voice_gen_set(voice, GEN_EXCLUSIVECLASS, 0.0f);
        fluid_voice_gen_set(voice, GEN_VOLENVRELEASE, kFastReleaseTimecents);
        fluid_voice_update_param(voice, GEN_VOLENVRELEASE);
        fluid_voice_gen_set(voice, GEN_MODENVRELEASE, kFastReleaseTimecents);
        fluid_voice_update_param(voice, GEN_MODENVRELEASE);
        keys[static_cast<std::size_t>(fluid_voice_get_key(voice) & 0x7F)] = true;
    }
    for (int key = 0; key < 128; ++key) {
        if (keys[static_cast<std::size_t>(key)])
            fluid_synth_noteoff(synth, channel, key);
    }
}

void SynthRenderer::reset() {
    if (m_fluid->synth)
        fluid_synth_system_reset(m_fluid->synth);
}

} // namespace ruvo
