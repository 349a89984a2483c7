#pragma once
// The real services: a monotonic clock, real sleeps, Qt's event processing, and tones on the
// audio output.

#include "platform/sound_services.h"

#include <chrono>

namespace ruvo {

class ToneSink;

class RealtimeSoundServices final : public SoundServices {
public:
    /// Tones go to `tones`; without one they are silence of their duration. The clock reads
    /// `clockStart` now (tests start it near the wrap-around).
    explicit RealtimeSoundServices(ToneSink *tones = nullptr, std::uint32_t clockStart = 0);

    void tone(int hz, int ms) override;
    void sleep(int ms) override;
    std::uint32_t clockMs() override;
    void yield() override;

private:
    ToneSink *m_tones;
    std::chrono::steady_clock::time_point m_origin;
    std::uint32_t m_clockStart;
};

/// Something that can sound a tone and return when it has sounded.
class ToneSink {
public:
    virtual ~ToneSink() = default;
    /// Returns false when the tone could not sound (no device, frequency out of range); the
    /// caller then waits the duration itself.
    virtual bool playTone(int hz, int ms) = 0;
};

} // namespace ruvo
