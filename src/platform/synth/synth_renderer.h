#pragma once
// The built-in synthesizer's engine: FluidSynth with one General MIDI sound font, driven by
// short MIDI messages and rendered on demand. It does no threading of its own: one thread at a
// time uses it (the loader, then the audio callback; or an offline export alone).

#include "interfaces/problem.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace ruvo {

class SynthRenderer {
public:
    /// Creates the synthesizer at `sampleRate` Hz on one CPU core and loads `soundFontPath`.
    /// This takes 30 to 300 ms; loaded() tells whether the font could be read.
    SynthRenderer(const QString &soundFontPath, int sampleRate);
    /// A second synthesizer at `fontOwner`'s rate that plays the sound font `fontOwner` loaded,
    /// without loading it again; `fontOwner` must outlive it, and the two render on one thread
    /// at a time.
    static std::unique_ptr<SynthRenderer> sharingFontOf(const SynthRenderer &fontOwner);
    ~SynthRenderer();
    SynthRenderer(const SynthRenderer &) = delete;
    SynthRenderer &operator=(const SynthRenderer &) = delete;

    /// True when the synthesizer exists and its sound font is loaded.
    bool loaded() const { return m_loaded; }
    /// Why the sound font did not load, or the synthesizer could not be made, where it is
    /// known: out of memory, the system's reason it cannot be read, FluidSynth's own words;
    /// none once it is loaded. What too little memory is left for is not begun.
    const Problem &loadError() const { return m_loadError; }
    int sampleRate() const { return m_sampleRate; }

    /// FluidSynth's master gain (its default is 0.2). The auto-composition, the loudest the
    /// program plays (melody, bass and drums at velocity 100), peaks near -3 dBFS with it, as
    /// loud as it goes with room left; the speaker's tones are set to sound as loud as a melody
    /// at this gain.
    static constexpr double kGain = 0.94;

    /// The status byte of MIDI's System Reset, which handle() takes as a call of reset().
    static constexpr int kSystemReset = 0xFF;

    /// Applies one short message (status | data1 << 8 | data2 << 16): note-on, note-off,
    /// key pressure, controller, program change, channel pressure, pitch bend, system reset.
    /// Others are ignored.
    void handle(std::uint32_t message);

    /// Writes `frames` frames of interleaved stereo float samples into `out` (overwriting).
    /// Does not allocate.
    void render(float *out, int frames);

    /// Every sounding voice stops and every controller returns to its default.
    void reset();

    /// Turns the chorus on (as it starts) or off; off, it takes no time.
    void setChorus(bool on);

    /// True when a voice sounding now sends to the chorus by its sound font's generators (what
    /// modulators add is not seen). Does not allocate.
    bool soundsIntoChorus() const;

    /// The exclusive class (the sound font's generator 57: a closed hi-hat's, which cuts an open
    /// one) of the voices of `channel`'s key `key` held now; 0 for none. Does not allocate.
    int exclusiveClassOf(int channel, int key) const;
    /// Ends the voices of `channel` in `exclusiveClass` as FluidSynth ends them when a note of
    /// that class starts beside them: a fast release. Does not allocate.
    void endExclusiveClass(int channel, int exclusiveClass);

    /// Voices still sounding, those in their release after a note-off included.
    int activeVoiceCount() const;

private:
    explicit SynthRenderer(const SynthRenderer *fontOwner);
    bool createSynth();

    struct Fluid;
    std::unique_ptr<Fluid> m_fluid;
    int m_sampleRate;
    bool m_loaded = false;
    Problem m_loadError;
};

} // namespace ruvo
