#include "platform/realtime/realtime_sound_services.h"

#include <QCoreApplication>
#include <thread>

namespace ruvo {

RealtimeSoundServices::RealtimeSoundServices(ToneSink *tones)
    : m_tones(tones), m_origin(std::chrono::steady_clock::now()) {}

void RealtimeSoundServices::tone(int hz, int ms) {
    if (ms <= 0)
        return;
    if (m_tones && m_tones->playTone(hz, ms))
        return;
    sleep(ms);
}

void RealtimeSoundServices::sleep(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint32_t RealtimeSoundServices::clockMs() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_origin);
    return static_cast<std::uint32_t>(elapsed.count());
}

void RealtimeSoundServices::yield() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace ruvo
