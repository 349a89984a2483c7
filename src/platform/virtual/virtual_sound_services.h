#pragma once
// Services on a virtual clock: nothing sounds and nothing waits. The clock reads 0 when the
// services are made; each yield moves it 1 ms, a sleep or tone by its duration.

#include "interfaces/sound_services.h"

#include <functional>

namespace ruvo {

class VirtualSoundServices final : public SoundServices {
public:
    explicit VirtualSoundServices(std::uint32_t start = 0) : m_now(start) {}

    void tone(int, int ms) override { advance(ms); }
    void sleep(int ms) override { advance(ms); }
    std::uint32_t clockMs() override { return m_now; }
    void yield() override {
        m_now += 1;
        if (m_onYield)
            m_onYield(m_now);
    }

    /// Sets the clock, for runs that start near the wrap-around.
    void setClock(std::uint32_t now) { m_now = now; }

    /// Runs `hook` with the clock reading at every yield, as a window event would run there.
    void setYieldHook(std::function<void(std::uint32_t now)> hook) { m_onYield = std::move(hook); }

private:
    void advance(int ms) {
        if (ms > 0)
            m_now += static_cast<std::uint32_t>(ms);
    }
    std::uint32_t m_now;
    std::function<void(std::uint32_t)> m_onYield;
};

} // namespace ruvo
