#pragma once
// The real services: a monotonic clock, real sleeps, Qt's event processing, and tones on the
// audio output. A tone or a sleep keeps its length (a sleep after a tone on the tones' own
// timeline), and window events run every few milliseconds meanwhile, so that the user's stop
// is heard at once.

#include "interfaces/sound_services.h"
#include "interfaces/tone_sink.h"

#include <chrono>

namespace ruvo {

class StopSignals;

class RealtimeSoundServices final : public SoundServices {
public:
    /// Tones go to `tones`; without one they are silence of their duration. The clock reads
    /// `clockStart` now (tests start it near the wrap-around).
    explicit RealtimeSoundServices(ToneSink *tones = nullptr, std::uint32_t clockStart = 0);

    void tone(int hz, int ms) override;
    void sleep(int ms) override;
    std::uint32_t clockMs() override;
    void yield() override;
    void stopSounding() override { m_stopRequested = true; }

    /// Once a signal of `stop` has come, sleeps end at once (those in progress too), so that
    /// the run reaches its next check without waiting out a pause. Null: sleeps are sleeps.
    void setStopSignals(const StopSignals *stop) { m_stopSignals = stop; }

private:
    /// Lets window events run; false once the user's stop came.
    bool keepSounding();

    ToneSink *m_tones;
    bool m_stopRequested = false;
    const StopSignals *m_stopSignals = nullptr;
    std::chrono::steady_clock::time_point m_origin;
    std::uint32_t m_clockStart;
};

} // namespace ruvo
