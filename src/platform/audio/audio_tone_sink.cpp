#include "platform/audio/audio_tone_sink.h"

#include "platform/realtime/stop_signals.h"

#include <algorithm>
#include <thread>

namespace ruvo {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kHookInterval{2};

} // namespace

bool AudioToneSink::waitUntil(Clock::time_point when,
                              const std::function<bool()> &whileSounding) const {
    for (auto now = Clock::now(); now < when; now = Clock::now()) {
        if (m_stopSignals && m_stopSignals->received() != 0)
            return false;
        if (whileSounding && !whileSounding())
            return false;
        const auto slice = std::min(when, now + kHookInterval);
        if (m_stopSignals)
            m_stopSignals->sleepUntil(slice);
        else
            std::this_thread::sleep_until(slice);
    }
    return true;
}

AudioToneSink::AudioToneSink(AudioOutput &output, std::chrono::milliseconds outputLatency)
    : m_output(output), m_outputLatency(outputLatency),
      m_generator(std::make_shared<ToneGenerator>()) {}

AudioToneSink::~AudioToneSink() {
    if (m_attached)
        m_output.removeSource(m_generator);
}

bool AudioToneSink::attach() {
    if (!m_attached && m_output.ensureOpen()) {
        m_output.addSource(m_generator);
        m_attached = true;
    }
    return m_attached;
}

bool AudioToneSink::playTone(int hz, int ms, const std::function<bool()> &whileSounding) {
    if (ms <= 0 || (m_stopSignals && m_stopSignals->received() != 0))
        return true;
    if (!attach())
        return false;
    const int rate = m_output.sampleRate();
    if (!ToneGenerator::canSound(hz, rate))
        return false;
    const Clock::time_point called = Clock::now();
    const std::chrono::milliseconds duration(ms);
    // The previous tone's last samples may still be in the audio thread's hands.
    const Clock::time_point idleBy = called + kIdleTimeout;
    while (!m_generator->idle() && Clock::now() < idleBy)
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    const std::uint64_t seq =
        m_generator->start(hz, static_cast<std::int64_t>(ms) * rate / 1000, rate);
    if (seq == 0) // the audio thread still holds an earlier tone: it is not running
        return false;

    // Wait for the audio thread to take the tone, polling finely: the poll's granularity adds
    // to the tone's start latency.
    const Clock::time_point giveUp = called + kStartTimeout;
    while (m_generator->begun() < seq && m_generator->finished() < seq && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    if (m_generator->begun() < seq) {
        m_generator->cancel(seq);
        if (m_generator->begun() < seq) {
            // The stream does not run: keep the rhythm with silence.
            waitUntil(called + duration, whileSounding);
            return true;
        }
    }
    const Clock::time_point began{std::chrono::nanoseconds(m_generator->begunAtNs())};
    if (!waitUntil(began + m_outputLatency + duration, whileSounding))
        m_generator->cut(seq);
    return true;
}

} // namespace ruvo
