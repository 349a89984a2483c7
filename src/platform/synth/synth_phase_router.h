#pragma once
// Which of the timed synthesizer's phases play a MIDI message. FluidSynth applies a message at
// the start of its next block of 64 frames; the timed synthesizer runs kPhases FluidSynth
// instances with their blocks kPhaseFrames apart, so that a note starts on the phase whose block
// begins first at or after the note's frame (at most kPhaseFrames - 1 frames late). A note-off
// goes where its key's note sounds, and a key struck again on another phase first ends its note
// there, as one synthesizer ends it; every other message goes to every phase, which keeps their
// channels alike (key pressure too: one synthesizer presses a key's releasing voices as well).
// Their sum is one synthesizer's sound, as each voice sounds in one of them.
//
// This is the one routing of the built-in synthesizer: the live output and the export both
// play through it (see TimedSynthSource).

#include <array>
#include <cstdint>

namespace ruvo {

class SynthPhaseRouter {
public:
    static constexpr int kPhases = 8;
    static constexpr int kFluidBlockFrames = 64;
    static constexpr int kPhaseFrames = kFluidBlockFrames / kPhases;
    /// The phase of a delivery that every phase takes.
    static constexpr int kEveryPhase = -1;

    /// A message for one phase, or for every phase.
    struct Delivery {
        int phase = kEveryPhase;
        std::uint32_t message = 0;
    };

    /// Routes among `phases` phases (1 to kPhases).
    explicit SynthPhaseRouter(int phases = kPhases);

    int phases() const { return m_phases; }

    /// The phase whose block begins first at or after `phaseFrame`: the frame counted from the
    /// first block of phase 0 (0 or more).
    int phaseAt(std::int64_t phaseFrame) const;

    /// What the phases play of `message` (status | data1 << 8 | data2 << 16) applied at
    /// `phaseFrame`, into `out`; returns how many deliveries (1 or 2: a note-off for the note
    /// its key held on another phase, then the note).
    int route(std::uint32_t message, std::int64_t phaseFrame, std::array<Delivery, 2> &out);

private:
    int m_phases;
    /// Which phase sounds each channel's key: phase + 1, 0 for none.
    std::array<std::array<std::uint8_t, 128>, 16> m_holder{};
};

} // namespace ruvo
