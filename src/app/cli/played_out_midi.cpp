#include "app/cli/played_out_midi.h"

#include "platform/realtime/stop_signals.h"

#include <algorithm>

namespace ruvo::cli {

namespace {

/// How often the wait asks the device again: a small part of the stream's buffering.
constexpr std::chrono::milliseconds kPollInterval{2};

} // namespace

PlayedOutMidiOutput::PlayedOutMidiOutput(std::unique_ptr<MidiOutput> inner, const StopSignals &stop)
    : m_inner(std::move(inner)), m_stop(stop) {}

// The inner output closes its own device when it goes: what a run leaves open at its end
// (an error's early return) is not waited for.
PlayedOutMidiOutput::~PlayedOutMidiOutput() = default;

bool PlayedOutMidiOutput::open(int index) {
    if (!m_inner->open(index))
        return false;
    waitWhile([this] { return !m_inner->readyToSound(); }, kLongestStartWait);
    return true;
}

void PlayedOutMidiOutput::close() {
    waitWhile([this] { return !m_inner->playedOut(); }, kLongestPlayOut);
    m_inner->close();
}

template <typename Busy>
void PlayedOutMidiOutput::waitWhile(Busy busy, std::chrono::milliseconds longest) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + longest;
    while (m_stop.received() == 0 && busy()) {
        const auto now = Clock::now();
        if (now >= deadline)
            return;
        m_stop.sleepUntil(std::min(deadline, now + kPollInterval));
    }
}

} // namespace ruvo::cli
