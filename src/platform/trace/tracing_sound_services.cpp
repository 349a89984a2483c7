/*
 * Logs each tone or sleep before waiting it out, so the line carries the clock reading at its
 * start.
 */
#include "platform/trace/tracing_sound_services.h"

namespace ruvo {

void TracingSoundServices::tone(int hz, int ms) {
    m_log.write(m_timing.clockMs(), QStringLiteral("tone %1 %2").arg(hz).arg(ms));
    m_timing.sleep(ms);
}

void TracingSoundServices::sleep(int ms) {
    m_log.write(m_timing.clockMs(), QStringLiteral("sleep %1").arg(ms));
    m_timing.sleep(ms);
}

} // namespace ruvo
