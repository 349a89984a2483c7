#include "platform/audio/tone_generator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace ruvo {

namespace {

std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ToneGenerator::ToneGenerator() : m_sine(kTableSize), m_table(kTableSize + 1, 0.0f) {
    for (int i = 0; i < kTableSize; ++i)
        m_sine[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / kTableSize));
}

bool ToneGenerator::canSound(int hz, int sampleRate) {
    return hz >= kMinHz && 2 * static_cast<std::int64_t>(hz) < sampleRate;
}

void ToneGenerator::buildTable(int hz, int sampleRate) {
    // A square wave is (4/pi) * sum over odd k of sin(k x) / k; keep the harmonics below
    // 90 % of the Nyquist limit, and always the fundamental.
    const double limit = 0.45 * sampleRate;
    std::fill(m_table.begin(), m_table.end(), 0.0f);
    for (int k = 1; k == 1 || static_cast<double>(k) * hz < limit; k += 2) {
        if (k >= kTableSize / 2)
            break;
        const float weight = static_cast<float>(4.0 / std::numbers::pi / k);
        for (int i = 0; i < kTableSize; ++i)
            m_table[i] += weight * m_sine[(static_cast<std::int64_t>(k) * i) % kTableSize];
    }
    // The Gibbs overshoot would lift the peak by about 18 %; scale to the level wanted.
    const float peak = *std::max_element(m_table.begin(), m_table.end() - 1);
    const float scale = peak > 0.0f ? kLevel / peak : 0.0f;
    for (float &v : m_table)
        v *= scale;
    m_table[kTableSize] = m_table[0];
}

std::uint64_t ToneGenerator::start(int hz, std::int64_t frames, int sampleRate) {
    const std::uint64_t previous = m_requestSeq.load(std::memory_order_relaxed);
    if (m_finishedSeq.load(std::memory_order_acquire) != previous)
        return 0;
    // The audio thread is idle: it reads the table only between begun and finished.
    buildTable(hz, sampleRate);
    m_requestHz.store(hz, std::memory_order_relaxed);
    m_requestFrames.store(frames, std::memory_order_relaxed);
    m_requestSeq.store(previous + 1, std::memory_order_release);
    return previous + 1;
}

void ToneGenerator::cancel(std::uint64_t seq) {
    m_cancelSeq.store(seq, std::memory_order_release);
}

void ToneGenerator::cut(std::uint64_t seq) {
    cancel(seq);
    m_cutSeq.store(seq, std::memory_order_release);
}

void ToneGenerator::beginPending() {
    const std::uint64_t seq = m_requestSeq.load(std::memory_order_acquire);
    if (seq == m_activeSeq)
        return;
    m_activeSeq = seq;
    if (m_cancelSeq.load(std::memory_order_acquire) == seq) {
        m_finishedSeq.store(seq, std::memory_order_release);
        return;
    }
    m_hz = m_requestHz.load(std::memory_order_relaxed);
    m_length = m_requestFrames.load(std::memory_order_relaxed);
    m_position = 0;
    m_phase = 0.0;
    m_cutApplied = false;
    m_begunAtNs.store(steadyNowNs(), std::memory_order_relaxed);
    m_begunSeq.store(seq, std::memory_order_release);
    if (m_length <= 0)
        m_finishedSeq.store(seq, std::memory_order_release);
}

float ToneGenerator::envelope(std::int64_t fadeFrames) const {
    const std::int64_t fromEnd = m_length - 1 - m_position;
    const std::int64_t edge = std::min(m_position, fromEnd);
    if (edge >= fadeFrames)
        return 1.0f;
    // A raised-cosine fade: no click at either end.
    const double x = static_cast<double>(edge) / fadeFrames;
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * x));
}

void ToneGenerator::render(float *out, int frames, int sampleRate) {
    beginPending();
    if (m_activeSeq == m_finishedSeq.load(std::memory_order_relaxed))
        return;
    const double phaseStep = static_cast<double>(m_hz) * kTableSize / sampleRate;
    const std::int64_t fade = std::llround(kFadeMs * sampleRate / 1000.0);
    std::int64_t fadeFrames =
        std::clamp<std::int64_t>(fade, 1, std::max<std::int64_t>(1, m_length / 2));
    if (!m_cutApplied && m_cutSeq.load(std::memory_order_acquire) == m_activeSeq) {
        // End after one fade from here: the envelope then falls from where it stands.
        m_cutApplied = true;
        m_length = std::min(m_length, m_position + fadeFrames);
    }
    const int count = static_cast<int>(std::min<std::int64_t>(frames, m_length - m_position));
    for (int i = 0; i < count; ++i) {
        const int index = static_cast<int>(m_phase);
        const float frac = static_cast<float>(m_phase - index);
        const float wave = m_table[index] + frac * (m_table[index + 1] - m_table[index]);
        const float sample = wave * envelope(fadeFrames);
        out[2 * i] += sample;
        out[2 * i + 1] += sample;
        m_phase += phaseStep;
        if (m_phase >= kTableSize)
            m_phase -= kTableSize;
        ++m_position;
    }
    if (m_position >= m_length)
        m_finishedSeq.store(m_activeSeq, std::memory_order_release);
}

} // namespace ruvo
