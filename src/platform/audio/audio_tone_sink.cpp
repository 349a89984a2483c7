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

AudioToneSink::AudioToneSink(AudioOutput &output)
    : m_output(output), m_generator(std::make_shared<ToneGenerator>()) {}

AudioToneSink::~AudioToneSink() {
    if (!m_attached)
        return;
    // The last tone's call returned one latency before its last samples are rendered: let them
    // be, unless the run is being stopped.
    const Clock::time_point giveUp = Clock::now() + kIdleTimeout;
    while (!m_generator->idle() && Clock::now() < giveUp &&
           !(m_stopSignals && m_stopSignals->received() != 0))
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    m_output.removeSource(m_generator);
}

bool AudioToneSink::attach() {
    if (!m_attached && m_output.ensureOpen()) {
        m_output.addSource(m_generator);
        m_attached = true;
    }
    return m_attached;
}

std::uint64_t AudioToneSink::handOver(int hz, std::int64_t frames, int rate,
                                      Clock::time_point asked) {
    const std::int64_t askedNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(asked.time_since_epoch()).count();
    // The tone two before may still be in the audio thread's hands.
    const Clock::time_point idleBy = asked + kIdleTimeout;
    std::uint64_t seq = m_generator->start(hz, frames, rate, askedNs);
    while (seq == 0 && Clock::now() < idleBy) {
        std::this_thread::sleep_for(std::chrono::microseconds(250));
        seq = m_generator->start(hz, frames, rate, askedNs);
    }
    return seq;
}

bool AudioToneSink::playTone(int hz, int ms, const std::function<bool()> &whileSounding) {
    if (ms <= 0 || (m_stopSignals && m_stopSignals->received() != 0))
        return true;
    if (!attach())
        return false;
    const int rate = m_output.sampleRate();
    if (!ToneGenerator::canSound(hz, rate))
        return false;
    // A stream that has just opened fills the sink's queue before the sink plays: the timeline
    // times nothing until it does, and the sink plays nothing before either. Waited for once.
    if (!m_anchorAwaited) {
        m_anchorAwaited = true;
        const Clock::time_point anchorBy = Clock::now() + kStartTimeout;
        while (!m_output.timeline().anchored() && Clock::now() < anchorBy)
            std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    const Clock::time_point called = Clock::now();
    const std::chrono::milliseconds duration(ms);
    const std::int64_t frames = static_cast<std::int64_t>(ms) * rate / 1000;
    const std::uint64_t seq = handOver(hz, frames, rate, called);
    if (seq == 0) // the audio thread still holds two earlier tones: it is not running
        return false;

    // The audio thread places the tone at its next callback.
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
    // The call lasts its tone: it returns when the tone's end is due on the timeline, one
    // latency before it is rendered, so that the next tone, asked for at once, abuts it.
    const std::int64_t endDue =
        m_generator->endDueNs(seq, m_output.timeline(), m_output.leadFrames());
    const Clock::time_point returnAt =
        std::max(called + duration, Clock::time_point(std::chrono::nanoseconds(endDue)));
    if (!waitUntil(returnAt, whileSounding))
        m_generator->cut(seq);
    return true;
}

} // namespace ruvo
