#include "platform/audio/audio_tone_sink.h"

#include "platform/realtime/stop_signals.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace ruvo {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kHookInterval{2};
constexpr std::chrono::microseconds kPollInterval{250};

} // namespace

bool AudioToneSink::stopped() const {
    return m_stopSignals && m_stopSignals->received() != 0;
}

bool AudioToneSink::waitWhile(const std::function<bool()> &busy, Clock::time_point limit,
                              const std::function<bool()> &whileWaiting) const {
    Clock::time_point nextHook = Clock::now() + kHookInterval;
    while (busy()) {
        const Clock::time_point now = Clock::now();
        if (stopped() || now >= limit)
            return false;
        if (whileWaiting && now >= nextHook) {
            if (!whileWaiting())
                return false;
            nextHook = now + kHookInterval;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

bool AudioToneSink::waitUntil(Clock::time_point when,
                              const std::function<bool()> &whileSounding) const {
    for (auto now = Clock::now(); now < when; now = Clock::now()) {
        if (stopped())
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
    waitWhile([this] { return !m_generator->idle(); }, Clock::now() + kIdleTimeout);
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
                                      Clock::time_point asked, std::int64_t restFrames) {
    const std::int64_t askedNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(asked.time_since_epoch()).count();
    // The tone two before may still be in the audio thread's hands.
    std::uint64_t seq = 0;
    waitWhile(
        [&] {
            seq = m_generator->start(hz, frames, rate, askedNs, restFrames);
            return seq == 0;
        },
        asked + kIdleTimeout);
    return seq;
}

bool AudioToneSink::playTone(int hz, int ms, const std::function<bool()> &whileSounding) {
    if (ms <= 0 || stopped())
        return true;
    if (!attach())
        return false;
    const int rate = m_output.sampleRate();
    if (!ToneGenerator::canSound(hz, rate))
        return false;
    // A stream that has just opened fills the sink's queue before the sink plays: the timeline
    // times nothing until it does, and the sink plays nothing before either. Waited for once.
    // A stop ends each wait at once (a sink that holds the stream's samples makes them last
    // their whole time).
    if (!m_anchorAwaited) {
        m_anchorAwaited = true;
        waitWhile([this] { return !m_output.timeline().anchored(); }, Clock::now() + kStartTimeout,
                  whileSounding);
    }
    const Clock::time_point called = Clock::now();
    const std::chrono::milliseconds duration(ms);
    const std::int64_t frames = static_cast<std::int64_t>(ms) * rate / 1000;
    const std::int64_t restFrames = std::exchange(m_restFrames, ToneGenerator::kNoRest);
    m_lastTone = 0;
    const std::uint64_t seq = handOver(hz, frames, rate, called, restFrames);
    if (seq == 0) // the audio thread still holds two earlier tones: it is not running
        return false;

    // The audio thread places the tone at its next callback.
    waitWhile([&] { return m_generator->begun() < seq && m_generator->finished() < seq; },
              called + kStartTimeout, whileSounding);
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
    if (!waitUntil(returnAt, whileSounding)) {
        m_generator->cut(seq);
        return true;
    }
    m_lastTone = seq;
    m_lastToneFrames = frames;
    return true;
}

bool AudioToneSink::playRest(int ms, const std::function<bool()> &whileSounding) {
    if (ms <= 0 || stopped())
        return true;
    if (m_lastTone == 0 || m_generator->begun() < m_lastTone || !m_output.timeline().running())
        return false;
    const std::int64_t frames = static_cast<std::int64_t>(ms) * m_output.sampleRate() / 1000;
    m_restFrames = std::max<std::int64_t>(0, m_restFrames) + frames;
    // As a tone's call, the rest's returns one latency before its end is rendered, so that the
    // next tone, asked for at once, is handed over before its first frame is due. It keeps no
    // time of its own beside the timeline's: a call before it that returned late (a tone's
    // never returns before its duration has passed) is made up here, or the lateness would add
    // up from pause to pause until a tone came too late for its frame.
    const std::int64_t restEnd =
        m_generator->startFrame(m_lastTone) + m_lastToneFrames + m_restFrames;
    const std::int64_t endDue = m_output.timeline().timeOfFrame(restEnd - m_output.leadFrames());
    waitUntil(Clock::time_point(std::chrono::nanoseconds(endDue)), whileSounding);
    return true;
}

} // namespace ruvo
