/*
 * Turns recorded MIDI events into stereo samples, on the calling thread or ahead of it on a thread
 * for each share. Strikes are counted by phase at the same frames the messages are later queued
 * for, and the phases are split into shares by those counts. A player queues the messages due up
 * to a block's end, then renders the block, so blocks must come in order. The threaded form runs
 * such a player on its own thread, reports the font load through a promise, and sends filled
 * blocks through one bounded queue while spent buffers return through another.
 */
#include "export/synth_render.h"

#include "platform/audio/audio_timeline.h"
#include "platform/synth/synth_phase_router.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <numeric>

namespace ruvo {

namespace {

/// Frames a thread rendering ahead hands the mix at a time, and blocks it may run ahead.
constexpr int kAheadFrames = 4096;
// 16 blocks of 4096 frames are 65536 frames, about 1.5 s at 44100 Hz, or 512 KiB of stereo floats
// for each thread.
constexpr std::size_t kBlocksAhead = 16;

// Status in the low byte, controller in the next, value 0 above: 0x7BB0 for channel 0. The channel
// is or-ed into the low four bits.
constexpr std::uint32_t kAllNotesOff = 0xB0 | 123u << 8;

// A note-on with velocity 0 is a note-off in MIDI, so the velocity byte must be tested along with
// the status.
bool isStrike(std::uint32_t message) {
    return (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0;
}

/// to[i] += from[i] for `count` samples, eight at a time so that the compiler adds them at once.
void addSamples(float *__restrict to, const float *__restrict from, std::size_t count) {
    // The two ranges must not overlap, as __restrict promises the compiler.
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (std::size_t k = 0; k < 8; ++k)
            to[i + k] += from[i + k];
    // The up to seven samples left over when count is no multiple of eight.
    for (; i < count; ++i)
        to[i] += from[i];
}

} // namespace

// Milliseconds become nanoseconds. The cast comes before the product because 32 bits would already
// overflow at 4295 ms.
std::int64_t frameOfMs(std::uint32_t ms, int sampleRate) {
    return AudioTimeline::framesIn(static_cast<std::int64_t>(ms) * 1'000'000, sampleRate);
}

namespace {

using PhaseStrikes = std::array<std::int64_t, SynthPhaseRouter::kPhases>;

/// The notes struck on each phase of the synthesizer.
PhaseStrikes strikesByPhase(const PerformanceEvents &events, int sampleRate) {
    const SynthPhaseRouter router;
    PhaseStrikes strikes{};
    for (const PerformanceEvent &event : events)
        if (event.kind == PerformanceEvent::Midi && isStrike(event.message))
            ++strikes[static_cast<std::size_t>(router.phaseAt(frameOfMs(event.ms, sampleRate)))];
    return strikes;
}

/// The phases shared out among `count` shares, the most strikes first onto the share with the
/// fewest; the phases that strike none go with the first.
std::vector<TimedSynthSource::Share> sharedOut(const PhaseStrikes &strikes, std::size_t count) {
    std::array<int, SynthPhaseRouter::kPhases> byStrikes{};
    std::iota(byStrikes.begin(), byStrikes.end(), 0);
    // A stable sort keeps phases with equal counts in phase order, so the same events give the
    // same plan.
    std::stable_sort(byStrikes.begin(), byStrikes.end(), [&strikes](int a, int b) {
        return strikes[static_cast<std::size_t>(a)] > strikes[static_cast<std::size_t>(b)];
    });
    // Shares start with no phase, unlike a default Share, which holds them all. With strikes 5, 3
    // and 3 on phases 0, 1 and 2 and two shares, phase 0 goes to the first (load 5), then phases 1
    // and 2 both go to the second (loads 3, then 6).
    std::vector<TimedSynthSource::Share> shares(count, TimedSynthSource::Share{0});
    std::vector<std::int64_t> load(count, 0);
    for (int phase : byStrikes) {
        const std::int64_t phaseStrikes = strikes[static_cast<std::size_t>(phase)];
        const auto least = phaseStrikes == 0
                               ? 0
                               : static_cast<std::size_t>(
                                     std::min_element(load.begin(), load.end()) - load.begin());
        shares[least].phases |= static_cast<std::uint8_t>(1u << phase);
        load[least] += phaseStrikes;
    }
    return shares;
}

} // namespace

std::vector<TimedSynthSource::Share> planSynthShares(const PerformanceEvents &events,
                                                     int sampleRate, int threads) {
    if (threads <= 1)
        return {TimedSynthSource::Share{}};
    const PhaseStrikes strikes = strikesByPhase(events, sampleRate);
    const auto striking =
        std::count_if(strikes.begin(), strikes.end(), [](std::int64_t count) { return count > 0; });
    // No more shares than phases that strike, so each share gets at least one of them: 8 threads
    // with notes on 3 phases make 3 shares. Without any notes the lower bound still leaves one
    // share, which takes every phase.
    return sharedOut(strikes,
                     static_cast<std::size_t>(std::clamp<std::int64_t>(
                         std::min<std::int64_t>(threads, striking), 1, SynthPhaseRouter::kPhases)));
}

// At 44100 Hz, 6,615,000 frames are 150 s, which asks for 1 + 150 / 60 = 3 threads, or fewer if
// there are fewer phases or processors. `frames` must not be negative: the final clamp needs
// `wanted` to be at least 1.
int synthThreadsFor(std::int64_t frames, int sampleRate) {
    const std::int64_t seconds = frames / std::max(1, sampleRate);
    const auto wanted = static_cast<int>(
        std::min<std::int64_t>(1 + seconds / kSecondsPerSynthThread, SynthPhaseRouter::kPhases));
    return std::clamp(QThread::idealThreadCount(), 1, wanted);
}

PlayedSynth::PlayedSynth(TimedSynthSource::Share share, PerformanceEvents events,
                         const SynthJob &job)
    : m_source(share), m_job(job), m_events(std::move(events)), m_next(m_events.begin()) {
    skipToMidi();
}

// Keeps m_next on a MIDI event or at the end, which nextFrame() and queueUntil() rely on when they
// read it without checking its kind.
void PlayedSynth::skipToMidi() {
    while (m_next != m_events.end() && m_next->kind != PerformanceEvent::Midi)
        ++m_next;
}

bool PlayedSynth::load() {
    try {
        if (m_source.install(std::make_unique<SynthRenderer>(m_job.soundFont, m_job.sampleRate),
                             m_job.chorus))
            return true;
        m_loadError = m_source.installError();
    } catch (const std::bad_alloc &) {
        m_loadError = Problem(Problem::Kind::OutOfMemory);
    }
    return false;
}

// The release comes up only once every event is queued. The largest int64 means nothing is left:
// it ends the loop in queueUntil() and is what finished() tests for.
std::int64_t PlayedSynth::nextFrame() const {
    if (m_next != m_events.end())
        return frameOfMs(m_next->ms, m_job.sampleRate);
    return m_releasesLeft > 0 ? m_job.releaseFrame : std::numeric_limits<std::int64_t>::max();
}

// `frame` itself is included, so a message due on the first frame of the next block is queued
// already. m_next and m_releasesLeft move only after a push succeeds, so after a false the same
// message is tried again.
bool PlayedSynth::queueUntil(std::int64_t frame) {
    for (std::int64_t next = nextFrame(); next <= frame; next = nextFrame()) {
        if (m_next != m_events.end()) {
            if (!m_source.pushAtFrame(m_next->message, next))
                return false;
            ++m_next;
            skipToMidi();
            continue;
        }
        // Counts up from channel 0 (16 left) to channel 15 (1 left).
        const auto channel = static_cast<std::uint32_t>(16 - m_releasesLeft);
        if (!m_source.pushAtFrame(kAllNotesOff | channel, next))
            return false;
        --m_releasesLeft;
    }
    return true;
}

void PlayedSynth::render(const AudioBlock &block) {
    const std::int64_t end = block.firstFrame + block.frames;
    AudioBlock part = block;
    // A queue that fills up is played up to the first message left out (or the block's end),
    // which takes every message queued, and filled again.
    while (!queueUntil(end)) {
        // nextFrame() is now the frame of the refused message. If that is 1000 in a block from 0
        // to 4096, 1000 frames are rendered, `out` moves on 2000 floats and filling resumes from
        // there. The max keeps the length from going negative when the message is due at or before
        // the part's start.
        const std::int64_t until = std::min(end, std::max(part.firstFrame, nextFrame()));
        if (until == end)
            break;
        part.frames = static_cast<int>(until - part.firstFrame);
        m_source.render(part);
        part.out += static_cast<std::ptrdiff_t>(2) * part.frames;
        part.firstFrame = until;
    }
    part.frames = static_cast<int>(end - part.firstFrame);
    m_source.render(part);
}

bool PlayedSynth::finished() const {
    // An empty event list is not enough: the source must also have rendered what was queued, or
    // the last messages would be lost.
    const bool allPlayed =
        nextFrame() == std::numeric_limits<std::int64_t>::max() && m_source.rendered();
    return allPlayed && (m_source.silentUntilNextMessage() || m_source.quietFor(m_job.sampleRate));
}

AheadSynth::AheadSynth(TimedSynthSource::Share share, PerformanceEvents events, const SynthJob &job)
    : m_loaded(m_loadedPromise.get_future()), m_blocks(kBlocksAhead), m_emptied(kBlocksAhead + 2) {
    // Started in the body, when every member that run() uses has been constructed.
    m_thread = std::thread([this, share, events = std::move(events), job]() mutable {
        // the lambda's copy of the job lives as long as the thread
        run(share, std::move(events), job);
    });
}

AheadSynth::~AheadSynth() {
    // Closing comes before the join: a thread waiting to push into a full queue would otherwise
    // never return.
    m_blocks.close();
    m_emptied.close();
    m_thread.join();
}

bool AheadSynth::loaded() {
    // A future gives its value only once and is invalid afterwards, so the answer is kept for
    // later calls.
    if (m_loaded.valid())
        m_wasLoaded = m_loaded.get();
    return m_wasLoaded;
}

void AheadSynth::render(const AudioBlock &block) {
    float *out = block.out;
    std::size_t wanted = static_cast<std::size_t>(block.frames) * 2;
    while (wanted > 0) {
        // Also true at the start, when both are 0. A block of 8192 samples serves four calls of
        // 1024 frames before the next is popped.
        if (m_at == m_current.size()) {
            auto next = m_blocks.pop();
            // the thread ran out of memory: the render is not whole, and its caller hears of it
            if (!next && m_outOfMemory.load())
                throw std::bad_alloc();
            if (!next)
                return; // past the end: silence
            if (!m_current.empty())
                m_emptied.tryPush(std::move(m_current));
            m_current = std::move(*next);
            m_at = 0;
            continue;
        }
        const std::size_t n = std::min(wanted, m_current.size() - m_at);
        addSamples(out, m_current.data() + m_at, n);
        out += n;
        m_at += n;
        wanted -= n;
    }
}

/// Renders the share block by block into the queue, from frame 0 up to the job's last frame or
/// until it has finished; stops at once when the mix is done with it.
void AheadSynth::run(TimedSynthSource::Share share, PerformanceEvents events, const SynthJob &job) {
    bool promised = false;
    const Problem outOfMemory(Problem::Kind::OutOfMemory);
    try {
        renderAhead(share, std::move(events), job, promised);
    } catch (const std::bad_alloc &) {
        // The promise must be kept exactly once: left open, loaded() would wait forever, and a
        // second set_value would throw. Once it is kept, m_loadError is left alone, since the
        // mixing thread may be reading it.
        if (!promised) {
            m_loadError = outOfMemory;
            m_loadedPromise.set_value(false);
        }
        // The flag goes up before the queue ends, so a reader that finds no more blocks sees it.
        // Blocks already queued are still played first.
        m_outOfMemory.store(true);
        m_blocks.finish();
    }
}

void AheadSynth::renderAhead(TimedSynthSource::Share share, PerformanceEvents events,
                             const SynthJob &job, bool &promised) {
    PlayedSynth played(share, std::move(events), job);
    const bool loaded = played.load();
    // Stored before the promise is kept, which makes it visible to the thread that waits in
    // loaded().
    m_loadError = played.loadError();
    promised = true;
    m_loadedPromise.set_value(loaded);
    if (!loaded) {
        m_blocks.finish();
        return;
    }
    AudioBlock block;
    block.sampleRate = job.sampleRate;
    for (std::int64_t frame = 0; frame < job.lastFrame && !played.finished();) {
        std::vector<float> samples = m_emptied.tryPop().value_or(std::vector<float>{});
        const auto frames =
            static_cast<int>(std::min<std::int64_t>(kAheadFrames, job.lastFrame - frame));
        // A reused buffer still holds old sound, so it is zeroed; its capacity is kept. The last
        // block may be short: a last frame of 10000 gives blocks of 4096, 4096 and 1808 frames.
        samples.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
        block.out = samples.data();
        block.frames = frames;
        block.firstFrame = frame;
        played.render(block);
        frame += frames;
        if (!m_blocks.push(std::move(samples)))
            return; // the mix is done with it
    }
    // Ends the queue, so that a reader past the last block gets silence instead of waiting.
    m_blocks.finish();
}

} // namespace ruvo
