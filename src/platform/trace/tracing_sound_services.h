#pragma once
// Services that write every tone and sleep to the tracer. Tones do not sound: they take their
// time on the underlying services' clock as a sleep would.

#include "interfaces/sound_services.h"
#include "platform/trace/trace_log.h"

namespace ruvo {

class TracingSoundServices final : public SoundServices {
public:
    TracingSoundServices(SoundServices &timing, TraceLog &log) : m_timing(timing), m_log(log) {}

    void tone(int hz, int ms) override;
    void sleep(int ms) override;
    std::uint32_t clockMs() override { return m_timing.clockMs(); }
    void yield() override { m_timing.yield(); }
    void stopSounding() override { m_timing.stopSounding(); }

private:
    SoundServices &m_timing;
    TraceLog &m_log;
};

} // namespace ruvo
