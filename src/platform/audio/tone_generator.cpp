/*
 * Synthesizes square-wave tones and adds them to the audio output's blocks at exact frames.
 * start() fills a free slot on the window thread and publishes it by raising the request number;
 * render() on the audio thread takes the tone after the last finished one, places it on the
 * timeline and renders it across as many blocks as it needs. A finished number hands the slot
 * back. The release stores and acquire loads of these numbers order the access to the slots' plain
 * fields, so no lock is taken.
 */
#include "platform/audio/tone_generator.h"

#include "platform/audio/audio_timeline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ruvo {

ToneGenerator::ToneGenerator() : m_sine(kTableSize) {
    for (int i = 0; i < kTableSize; ++i)
        m_sine[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / kTableSize));
    for (Slot &slot : m_slots)
        slot.table.assign(kTableSize + 1, 0.0f);
}

// The product is widened to 64 bits so that a huge `hz` cannot overflow. At a rate of 48000, 23999
// Hz can sound and 24000 cannot.
bool ToneGenerator::canSound(int hz, int sampleRate) {
    return hz >= kMinHz && 2 * static_cast<std::int64_t>(hz) < sampleRate;
}

void ToneGenerator::buildTable(std::vector<float> &table, int hz, int sampleRate) const {
    // A square wave is (4/pi) * sum over odd k of sin(k x) / k; keep the harmonics below
    // 90 % of the Nyquist limit, and always the fundamental.
    const double limit = 0.45 * sampleRate;
    std::fill(table.begin(), table.end(), 0.0f);
    // For 1000 Hz at 48000 the limit is 21600 Hz, so k runs over the odd numbers 1 to 21. A tone
    // of 22000 Hz keeps its fundamental although that lies above the limit.
    for (int k = 1; k == 1 || static_cast<double>(k) * hz < limit; k += 2) {
        // From here on a harmonic would have fewer than two table entries per period and would
        // alias within the table itself.
        if (k >= kTableSize / 2)
            break;
        const float weight = static_cast<float>(4.0 / std::numbers::pi / k);
        for (int i = 0; i < kTableSize; ++i)
            table[i] += weight * m_sine[(static_cast<std::int64_t>(k) * i) % kTableSize];
    }
    // The Gibbs overshoot would lift the peak by about 18 %; scale to the level wanted.
    const float peak = *std::max_element(table.begin(), table.end() - 1);
    // Scaling by the measured peak gives the same level however many harmonics went in: a lone
    // fundamental peaks at 4/pi, about 1.27, and is brought down to kLevel too.
    const float scale = peak > 0.0f ? kLevel / peak : 0.0f;
    for (float &v : table)
        v *= scale;
    // The extra entry repeats the first, so that interpolation may read index + 1 at the last
    // index without a wrap test.
    table[kTableSize] = table[0];
}

std::uint64_t ToneGenerator::start(int hz, std::int64_t frames, int sampleRate,
                                   std::int64_t askedNs, std::int64_t restFrames) {
    // Numbers begin at 1, which leaves 0 free to mean refusal. With 5 handed over and 3 finished
    // both slots are taken; once 4 is finished, tone 6 gets slot 0, which 4 used.
    const std::uint64_t previous = m_requestSeq.load(std::memory_order_relaxed);
    if (previous - m_finishedSeq.load(std::memory_order_acquire) >= m_slots.size())
        return 0;
    // The audio thread reads a slot only between handover and finish: this one is free.
    Slot &slot = slotOf(previous + 1);
    buildTable(slot.table, hz, sampleRate);
    slot.hz = hz;
    slot.frames = frames;
    slot.askedNs = askedNs;
    slot.restFrames = restFrames;
    // Must come last: this release store is what makes the slot's table and fields visible to the
    // audio thread.
    m_requestSeq.store(previous + 1, std::memory_order_release);
    return previous + 1;
}

void ToneGenerator::cancel(std::uint64_t seq) {
    m_cancelSeq.store(seq, std::memory_order_release);
}

// Both numbers are needed: the cancel drops a tone that has not begun, and the cut shortens one
// that has, for which a cancel is ignored. Each holds a single tone, so a later request replaces
// an earlier one.
void ToneGenerator::cut(std::uint64_t seq) {
    cancel(seq);
    m_cutSeq.store(seq, std::memory_order_release);
}

std::int64_t ToneGenerator::startFrame(std::uint64_t seq) const {
    return slotOf(seq).startFrame.load(std::memory_order_acquire);
}

// A tone starting at frame 10000 with 4800 frames and a lead of 1024 is due at the time of frame
// 13776.
std::int64_t ToneGenerator::endDueNs(std::uint64_t seq, const AudioTimeline &timeline,
                                     std::int64_t leadFrames) const {
    return timeline.timeOfFrame(startFrame(seq) + slotOf(seq).frames - leadFrames);
}

bool ToneGenerator::place(std::uint64_t seq, std::int64_t frame, const AudioBlock &block) {
    // A dropped tone leaves m_previousEnd alone, so the next one can still follow the tone that
    // really sounded.
    if (m_cancelSeq.load(std::memory_order_acquire) == seq) {
        m_finishedSeq.store(seq, std::memory_order_release);
        return false;
    }
    Slot &slot = slotOf(seq);
    const std::int64_t start = startOf(slot, frame, block);
    m_start = start;
    m_length = slot.frames;
    m_position = 0;
    m_phase = 0.0;
    m_cutApplied = false;
    slot.startFrame.store(start, std::memory_order_relaxed);
    // Released after the start frame is stored, so whoever sees this number through begun() also
    // reads the right start.
    m_placedSeq.store(seq, std::memory_order_release);
    if (m_length > 0)
        return true;
    // A tone without frames finishes where it was placed, and the false result sends render() on
    // to the next.
    m_previousEnd = start;
    m_finishedSeq.store(seq, std::memory_order_release);
    return false;
}

std::int64_t ToneGenerator::startOf(const Slot &slot, std::int64_t frame,
                                    const AudioBlock &block) const {
    // With the last end at 10000 and frame 9600 next, a tone without a rest starts at 10000. With
    // a rest of 480 it starts at 10480, even if rendering has already reached 10240. Once that
    // target has passed, the time asked for decides.
    const bool followsATone = m_previousEnd != std::numeric_limits<std::int64_t>::min();
    const std::int64_t rest = std::max<std::int64_t>(0, slot.restFrames);
    // after the one before, or after its rest, while that frame is still to be rendered
    if (followsATone && (slot.restFrames != kNoRest || m_previousEnd >= frame) &&
        m_previousEnd + rest >= frame)
        return m_previousEnd + rest;
    if (slot.askedNs != kAtOnce && block.timeline)
        return std::max(frame, block.timeline->frameAt(slot.askedNs) + block.leadFrames);
    return frame;
}

float ToneGenerator::envelope(std::int64_t fadeFrames) const {
    // At 48000 the fade is 192 frames: the first and last samples have weight 0, the one 96 frames
    // in has 0.5, and from 192 on it is 1.
    const std::int64_t fromEnd = m_length - 1 - m_position;
    const std::int64_t edge = std::min(m_position, fromEnd);
    if (edge >= fadeFrames)
        return 1.0f;
    // A raised-cosine fade: no click at either end.
    const double x = static_cast<double>(edge) / static_cast<double>(fadeFrames);
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * x));
}

std::int64_t ToneGenerator::renderActive(const AudioBlock &block, std::int64_t frame,
                                         std::int64_t end) {
    const std::uint64_t seq = m_placedSeq.load(std::memory_order_relaxed);
    // Checked again because a tone may have been placed blocks ahead of its start. The unchanged
    // frame lets render() try the next tone from there.
    if (m_position == 0 && m_cancelSeq.load(std::memory_order_acquire) == seq) {
        m_finishedSeq.store(seq, std::memory_order_release); // dropped before it sounded
        return frame;
    }
    const Slot &slot = slotOf(seq);
    // Table entries per frame: 1000 Hz at 48000 advances about 85.3.
    const double phaseStep = static_cast<double>(slot.hz) * kTableSize / block.sampleRate;
    const std::int64_t fade = std::llround(kFadeMs * block.sampleRate / 1000.0);
    // A tone of 100 frames fades over 50 instead of 192, so the two fades do not overlap; the
    // minimum of 1 keeps the envelope from dividing by zero.
    const std::int64_t fadeFrames =
        std::clamp<std::int64_t>(fade, 1, std::max<std::int64_t>(1, m_length / 2));
    if (!m_cutApplied && m_cutSeq.load(std::memory_order_acquire) == seq) {
        // End after one fade from here: the envelope then falls from where it stands.
        m_cutApplied = true;
        // Cut at position 1000 of 4800 with a fade of 192, the tone ends at 1192. A tone already
        // nearer its end keeps its length.
        m_length = std::min(m_length, m_position + fadeFrames);
    }
    const auto count = static_cast<int>(std::min(end - frame, m_length - m_position));
    float *out = block.out + 2 * (frame - block.firstFrame);
    const float *table = slot.table.data();
    for (std::int64_t i = 0; i < count; ++i) {
        const int index = static_cast<int>(m_phase);
        const float frac = static_cast<float>(m_phase - index);
        const float wave = table[index] + frac * (table[index + 1] - table[index]);
        const float sample = wave * envelope(fadeFrames);
        // Added, not assigned, so what the buffer already holds stays in the mix; both channels
        // get the same sample.
        out[2 * i] += sample;
        out[2 * i + 1] += sample;
        m_phase += phaseStep;
        // One subtraction is enough as long as canSound() holds for the tone: below half the
        // sample rate the step is under half the table.
        if (m_phase >= kTableSize)
            m_phase -= kTableSize;
        ++m_position;
    }
    if (m_position >= m_length) {
        // Uses the length after any cut, so the next tone joins where this one really ended. The
        // store that follows frees the slot for the window thread, so the slot must not be touched
        // after it.
        m_previousEnd = m_start + m_length;
        m_finishedSeq.store(seq, std::memory_order_release);
    }
    return frame + count;
}

void ToneGenerator::render(const AudioBlock &block) {
    std::int64_t frame = block.firstFrame;
    const std::int64_t end = frame + block.frames;
    while (frame < end) {
        // Looping lets one block hold the end of a tone and the start of the next. When place()
        // returns false it has advanced the finished number, so the `continue` moves on to another
        // tone.
        const std::uint64_t seq = m_finishedSeq.load(std::memory_order_relaxed) + 1;
        if (seq > m_requestSeq.load(std::memory_order_acquire))
            return;
        if (m_placedSeq.load(std::memory_order_relaxed) < seq && !place(seq, frame, block))
            continue;
        // The placement is kept: later blocks find the tone already placed and skip place() until
        // its start falls inside them.
        if (m_start >= end)
            return; // it starts in a later block
        frame = renderActive(block, std::max(frame, m_start), end);
    }
}

void ToneGenerator::render(float *out, int frames, int sampleRate) {
    AudioBlock block;
    block.out = out;
    block.frames = frames;
    block.sampleRate = sampleRate;
    block.firstFrame = m_offlineFrame;
    render(block);
    // Carried over between calls, so a tone longer than one call continues in the next.
    m_offlineFrame += frames;
}

} // namespace ruvo
