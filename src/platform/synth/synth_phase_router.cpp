/*
 * Turns each MIDI message into one or two deliveries, remembering per channel and key which phase
 * took the last note-on. Since a note-off is routed from that memory, messages must pass through
 * in the order they are played.
 */
#include "platform/synth/synth_phase_router.h"

#include "platform/synth/synth_renderer.h"

#include <algorithm>

namespace ruvo {

SynthPhaseRouter::SynthPhaseRouter(int phases) : m_phases(std::clamp(phases, 1, kPhases)) {}

int SynthPhaseRouter::phaseAt(std::int64_t phaseFrame) const {
    // Rounds up to the next phase start: frame 9 gives (9 + 7) / 8 = 2, phase 2, while frame 57
    // gives 8, which wraps to phase 0.
    const std::int64_t steps =
        (std::max<std::int64_t>(0, phaseFrame) + kPhaseFrames - 1) / kPhaseFrames;
    return static_cast<int>(steps % kPhases % m_phases);
}

int SynthPhaseRouter::route(std::uint32_t message, std::int64_t phaseFrame,
                            std::array<Delivery, 2> &out) {
    constexpr std::uint32_t kAllSoundOff = 120;
    constexpr std::uint32_t kAllNotesOff = 123;
    const std::uint32_t status = message & 0xF0;
    const auto channel = static_cast<std::size_t>(message & 0x0F);
    const auto key = static_cast<std::size_t>((message >> 8) & 0x7F);
    const std::uint32_t velocity = (message >> 16) & 0x7F;
    out[0] = {kEveryPhase, message};
    if ((message & 0xFF) == static_cast<std::uint32_t>(SynthRenderer::kSystemReset)) {
        m_holder = {};
        return 1;
    }
    // The forgotten keys' later note-offs find no holder and so go to every phase.
    if (status == 0xB0 && (key == kAllSoundOff || key == kAllNotesOff)) {
        m_holder[channel].fill(0);
        return 1;
    }
    std::uint8_t &holder = m_holder[channel][key];
    if (status == 0x90 && velocity > 0) {
        const int phase = phaseAt(phaseFrame);
        int count = 0;
        // A strike on the same phase gets no added note-off.
        if (holder != 0 && holder - 1 != phase) // the same key again, on another phase
            out[count++] = {holder - 1, 0x80 | static_cast<std::uint32_t>(channel | key << 8)};
        holder = static_cast<std::uint8_t>(phase + 1);
        out[count++] = {phase, message};
        return count;
    }
    const bool noteOff = status == 0x80 || (status == 0x90 && velocity == 0);
    if (noteOff && holder != 0) {
        out[0].phase = holder - 1;
        holder = 0;
    }
    return 1;
}

} // namespace ruvo
