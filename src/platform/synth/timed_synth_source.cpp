#include "platform/synth/timed_synth_source.h"

#include "platform/audio/audio_timeline.h"
#include "platform/synth/sound_font_modulators.h"

#include <algorithm>

namespace ruvo {

namespace {

constexpr int kChunkFrames = 1024;

/// True for a message after which a phase's chorus may sound although no voice of the font
/// sends to it by its generators: controller 93 (chorus depth) turned up, or an NRPN, which may
/// set the chorus send of the channel's voices.
bool mayReachChorus(std::uint32_t message) {
    constexpr std::uint32_t kChorusDepth = 93, kNrpnLsb = 98, kNrpnMsb = 99;
    if ((message & 0xF0) != 0xB0)
        return false;
    const std::uint32_t controller = (message >> 8) & 0x7F, value = (message >> 16) & 0x7F;
    return (controller == kChorusDepth && value != 0) || controller == kNrpnLsb ||
           controller == kNrpnMsb;
}

bool isStrike(std::uint32_t message) {
    return (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0;
}

} // namespace

TimedSynthSource::Chorus TimedSynthSource::chorusFor(const QString &soundFont) {
    return chorusSendFollowsOnlyController93(soundFont) ? Chorus::WhenReached : Chorus::Always;
}

TimedSynthSource::TimedSynthSource(Share share)
    : m_share{share.phases ? share.phases : std::uint8_t(0xFF)},
      m_scratch(static_cast<std::size_t>(kChunkFrames) * 2) {
    m_phaseAt.fill(-1);
}

TimedSynthSource::~TimedSynthSource() {
    // The phases borrow the first one's font: they go first.
    m_looker.reset();
    while (m_phases.size() > 1)
        m_phases.pop_back();
}

bool TimedSynthSource::install(std::unique_ptr<SynthRenderer> renderer, Chorus chorus) {
    return install(std::move(renderer), AudioTimeline::steadyNowNs(), chorus);
}

bool TimedSynthSource::install(std::unique_ptr<SynthRenderer> renderer, std::int64_t installedNs,
                               Chorus chorus) {
    if (!renderer || !renderer->loaded()) {
        m_installError = renderer ? renderer->loadError() : Problem();
        return false;
    }
    m_installedNs = installedNs;
    bool allMade = true;
    for (int index = 0; index < kPhases; ++index) {
        if (!m_share.plays(index))
            continue;
        // the first phase takes the loaded synthesizer, the others share its font
        std::unique_ptr<SynthRenderer> synth =
            renderer ? std::move(renderer) : SynthRenderer::sharingFontOf(*m_phases.front().synth);
        if (!synth->loaded()) {
            m_installError = synth->loadError();
            allMade = false;
            break;
        }
        const bool chorusOn = chorus == Chorus::Always;
        synth->setChorus(chorusOn);
        // Phase p's blocks begin p * kPhaseFrames after phase 0's.
        const int preRoll = (kFluidBlockFrames - index * kPhaseFrames) % kFluidBlockFrames;
        if (preRoll > 0)
            synth->render(m_scratch.data(), preRoll);
        m_phaseAt[static_cast<std::size_t>(index)] = static_cast<int>(m_phases.size());
        m_phases.push_back({index, std::move(synth), chorusOn, preRoll});
    }
    // A share must route among all the phases, as every other share does.
    if (!m_share.whole() && !allMade) {
        while (m_phases.size() > 1)
            m_phases.pop_back();
        return false;
    }
    if (!m_share.whole()) {
        m_looker = SynthRenderer::sharingFontOf(*m_phases.front().synth);
        m_looker->setChorus(false);
        m_lookedClasses.assign(std::size_t(16) * 128 * 128, -1);
    }
    m_router = SynthPhaseRouter(m_share.whole() ? static_cast<int>(m_phases.size()) : kPhases);
    m_installed.store(true, std::memory_order_release);
    return allMade;
}

std::int64_t TimedSynthSource::dueFrame(const TimedMessage &message, const AudioBlock &block,
                                        std::int64_t frame) {
    if (message.inFrames)
        return std::max(frame, message.at);
    if (!block.timeline)
        return frame;
    std::int64_t due = block.timeline->frameAt(message.at) + block.leadFrames;
    // What was sent while the font loaded is late by the same time, so that a note keeps its
    // length and a melody its rhythm; the first of them sounds at the first free frame.
    if (message.at < m_installedNs) {
        if (m_loadDelayFrames < 0)
            m_loadDelayFrames = std::max<std::int64_t>(0, frame - due);
        due += m_loadDelayFrames;
    }
    // Anything else that is late sounds at the first free frame.
    return std::max(frame, due);
}

void TimedSynthSource::render(const AudioBlock &block) {
    // Until the font is loaded the messages stay queued.
    if (!m_installed.load(std::memory_order_acquire))
        return;
    // While the source was detached the phases rendered nothing: their blocks keep their
    // places relative to the frames they did render.
    if (m_firstFrame < 0)
        m_firstFrame = block.firstFrame;
    else
        m_firstFrame += block.firstFrame - m_nextFrame;
    const std::int64_t end = block.firstFrame + block.frames;
    m_nextFrame = end;
    std::int64_t frame = block.firstFrame;
    while (const TimedMessage *next = m_messages.front()) {
        const std::int64_t due = dueFrame(*next, block, frame);
        // one due at the block's end is played there: as at the start of the next block
        if (due > end)
            break;
        renderSpan(block, frame, due);
        frame = due;
        // before the queue shows the message taken: quietFor() never reads an old count
        m_quietFrames.store(0);
        dispatch(next->message, frame);
        m_messages.pop();
    }
    renderSpan(block, frame, end);
    if (anyVoiceSounds())
        m_quietFrames.store(0);
    else
        m_quietFrames.fetch_add(block.frames);
}

bool TimedSynthSource::anyVoiceSounds() const {
    return std::any_of(m_phases.begin(), m_phases.end(),
                       [](const Phase &phase) { return phase.synth->activeVoiceCount() > 0; });
}

bool TimedSynthSource::silentUntilNextMessage() const {
    return std::none_of(m_phases.begin(), m_phases.end(), [](const Phase &phase) {
        return phase.chorus || phase.synth->activeVoiceCount() > 0;
    });
}

void TimedSynthSource::renderSpan(const AudioBlock &block, std::int64_t from, std::int64_t to) {
    for (Phase &phase : m_phases) {
        float *out = block.out + 2 * (from - block.firstFrame);
        std::int64_t left = to - from;
        // A phase with no voice and no chorus renders silence, and no message comes to it
        // within the span: it passes over whole blocks of its own, after the rest of the block
        // it has rendered ahead, and its blocks keep their places.
        const std::int64_t toBlock =
            (kFluidBlockFrames - phase.fluidFrames % kFluidBlockFrames) % kFluidBlockFrames;
        if (!phase.chorus && left >= toBlock + kFluidBlockFrames &&
            phase.synth->activeVoiceCount() == 0) {
            renderPhase(phase, out, toBlock);
            const std::int64_t passed = (left - toBlock) / kFluidBlockFrames * kFluidBlockFrames;
            out += 2 * (toBlock + passed);
            left -= toBlock + passed;
        }
        renderPhase(phase, out, left);
    }
}

void TimedSynthSource::renderPhase(Phase &phase, float *out, std::int64_t frames) {
    while (frames > 0) {
        const int chunk = static_cast<int>(std::min<std::int64_t>(frames, kChunkFrames));
        phase.synth->render(m_scratch.data(), chunk);
        for (int i = 0; i < chunk * 2; ++i)
            out[i] += m_scratch[static_cast<std::size_t>(i)];
        out += static_cast<std::ptrdiff_t>(chunk) * 2;
        frames -= chunk;
        phase.fluidFrames += chunk;
    }
}

void TimedSynthSource::dispatch(std::uint32_t message, std::int64_t frame) {
    std::array<SynthPhaseRouter::Delivery, 2> deliveries;
    const int count = m_router.route(message, frame - m_firstFrame, deliveries);
    for (int i = 0; i < count; ++i)
        deliver(deliveries[static_cast<std::size_t>(i)]);
}

void TimedSynthSource::deliver(const SynthPhaseRouter::Delivery &delivery) {
    const std::uint32_t message = delivery.message;
    if (delivery.phase == SynthPhaseRouter::kEveryPhase) {
        for (Phase &phase : m_phases) {
            phase.synth->handle(message);
            if (!phase.chorus && mayReachChorus(message))
                turnChorusOn(phase);
        }
        if (m_looker) {
            m_looker->handle(message);
            forgetLookedClasses(message);
        }
        return;
    }
    const int at = m_phaseAt[static_cast<std::size_t>(delivery.phase)];
    Phase *striking = at < 0 ? nullptr : &m_phases[static_cast<std::size_t>(at)];
    if (striking)
        striking->synth->handle(message);
    if (!isStrike(message))
        return;
    if (striking && !striking->chorus && striking->synth->soundsIntoChorus())
        turnChorusOn(*striking);
    const auto channel = static_cast<int>(message & 0x0F);
    const auto key = static_cast<int>((message >> 8) & 0x7F);
    const int exclusiveClass = striking ? striking->synth->exclusiveClassOf(channel, key)
                                        : exclusiveClassElsewhere(message);
    if (exclusiveClass == 0)
        return;
    for (Phase &phase : m_phases) {
        if (&phase != striking)
            phase.synth->endExclusiveClass(channel, exclusiveClass);
    }
}

int TimedSynthSource::exclusiveClassElsewhere(std::uint32_t noteOn) {
    if (!m_looker)
        return 0;
    constexpr std::uint32_t kAllSoundOff = 120;
    const std::uint32_t channel = noteOn & 0x0F;
    std::int8_t &looked =
        m_lookedClasses[channel << 14 | (noteOn >> 8 & 0x7F) << 7 | (noteOn >> 16 & 0x7F)];
    if (looked >= 0)
        return looked;
    m_looker->handle(noteOn);
    const int exclusiveClass = m_looker->exclusiveClassOf(static_cast<int>(channel),
                                                          static_cast<int>((noteOn >> 8) & 0x7F));
    // its voices end in the next block it renders
    m_looker->handle(0xB0 | channel | kAllSoundOff << 8);
    m_looker->render(m_scratch.data(), kFluidBlockFrames);
    looked = static_cast<std::int8_t>(std::clamp(exclusiveClass, 0, 127));
    return exclusiveClass;
}

void TimedSynthSource::forgetLookedClasses(std::uint32_t message) {
    constexpr std::uint32_t kBankMsb = 0, kBankLsb = 32;
    const std::uint32_t status = message & 0xF0, controller = (message >> 8) & 0x7F;
    const auto channel = static_cast<std::ptrdiff_t>(message & 0x0F);
    if ((message & 0xFF) == static_cast<std::uint32_t>(SynthRenderer::kSystemReset))
        std::fill(m_lookedClasses.begin(), m_lookedClasses.end(), std::int8_t(-1));
    else if (status == 0xC0 ||
             (status == 0xB0 && (controller == kBankMsb || controller == kBankLsb)))
        std::fill(m_lookedClasses.begin() + (channel << 14),
                  m_lookedClasses.begin() + ((channel + 1) << 14), std::int8_t(-1));
}

void TimedSynthSource::turnChorusOn(Phase &phase) {
    phase.synth->setChorus(true);
    phase.chorus = true;
}

} // namespace ruvo
