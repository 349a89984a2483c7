#include "platform/realtime/realtime_sound_services.h"

#include "platform/realtime/stop_signals.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <thread>

namespace ruvo {

RealtimeSoundServices::RealtimeSoundServices(ToneSink *tones, std::uint32_t clockStart)
    : m_tones(tones), m_origin(std::chrono::steady_clock::now()), m_clockStart(clockStart) {}

namespace {

/// How often a tone or a sleep lets window events run: well inside the 50 ms in which the
/// user's stop must be heard.
constexpr std::chrono::milliseconds kEventInterval{2};

} // namespace

bool RealtimeSoundServices::keepSounding() {
    yield();
    return !m_stopRequested && !(m_stopSignals && m_stopSignals->received() != 0);
}

void RealtimeSoundServices::tone(int hz, int ms) {
    if (ms <= 0)
        return;
    m_stopRequested = false; // a stop before this tone belonged to what came before
    if (m_tones && m_tones->playTone(hz, ms, [this] { return keepSounding(); }))
        return;
    sleep(ms);
}

void RealtimeSoundServices::sleep(int ms) {
    if (ms <= 0)
        return;
    m_stopRequested = false;
    // After a tone, the pause is kept on the tone's own timeline, so that the next tone starts
    // its length after the last one's end however long this thread took to wake.
    if (m_tones && m_tones->playRest(ms, [this] { return keepSounding(); }))
        return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (auto now = std::chrono::steady_clock::now(); now < end;
         now = std::chrono::steady_clock::now()) {
        if (!keepSounding())
            return;
        const auto slice = std::min(end, now + kEventInterval);
        if (m_stopSignals)
            m_stopSignals->sleepUntil(slice); // a stop signal ends the wait at once
        else
            std::this_thread::sleep_until(slice);
    }
}

std::uint32_t RealtimeSoundServices::clockMs() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_origin);
    // Unsigned arithmetic wraps round after 2^32 ms, as callers expect.
    return m_clockStart + static_cast<std::uint32_t>(elapsed.count());
}

void RealtimeSoundServices::yield() {
    // Only the thread that runs the event loop may dispatch its events.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread())
        return;
    // Posted events first (deferred deletes excepted, which belong to the loop's own level),
    // then whatever the window system has queued; neither call waits for new events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace ruvo
