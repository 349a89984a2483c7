#pragma once
// The tests' sound services: a clock, a count of the yields and a hook that runs at each yield,
// as a window event would run inside it. On virtual time by default (instant and repeatable);
// over other services, the real ones for instance, where a test needs real time and Qt's event
// processing.

#include "interfaces/sound_services.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ruvo {
class VirtualSoundServices;
}

namespace ruvo::testing {

/// One yield as the hook sees it.
struct YieldPoint {
    /// 1 for the first yield since the services were made or the count was reset.
    long number = 0;
    /// The clock reading after the yield.
    std::uint32_t now = 0;
};

class FakeServices final : public SoundServices {
public:
    /// Virtual time: the clock reads `start`; each yield moves it 1 ms, a tone or a sleep by
    /// its duration. Nothing sounds, nothing waits, no window event runs.
    explicit FakeServices(std::uint32_t start = 0);
    /// The tones, sleeps, clock and yields of `under`, with the count and the hook added.
    explicit FakeServices(SoundServices &under);
    ~FakeServices() override;
    FakeServices(const FakeServices &) = delete;
    FakeServices &operator=(const FakeServices &) = delete;

    void tone(int hz, int ms) override { m_under.tone(hz, ms); }
    void sleep(int ms) override { m_under.sleep(ms); }
    std::uint32_t clockMs() override { return m_under.clockMs(); }
    void stopSounding() override { m_under.stopSounding(); }
    /// Virtual time moves on 1 ms, the count goes up and the hook runs; over other services
    /// their yield follows, so that the events the hook queued run within this yield.
    void yield() override;

    /// Sets the virtual clock, for runs that start near the wrap-around (virtual time only).
    void setClock(std::uint32_t now);

    long yields() const { return m_yields; }
    void resetYields() { m_yields = 0; }

    /// Runs at every yield; it may replace itself, or end what is yielding.
    std::function<void(const YieldPoint &)> onYield;

private:
    std::unique_ptr<VirtualSoundServices> m_virtual;
    SoundServices &m_under;
    long m_yields = 0;
};

} // namespace ruvo::testing
