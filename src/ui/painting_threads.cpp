#include "ui/painting_threads.h"

#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace ruvo::ui {

namespace {

/// The pool's threads at most: enough for a window's fills, few enough to start at once.
constexpr int kMostThreads = 4;
constexpr uint kStackBytes = 1024 * 1024;
/// How long the pool's threads have to start; they take microseconds.
constexpr int kStartWaitMs = 5000;

/// How many threads, up to `most`, the system lets this process run at once besides its own
/// now; `problem` gets the system's reason when it refuses the first. Each waits until all have
/// started, then they end.
int startableThreads(int most, QString *problem) {
    static std::mutex gate;
    std::vector<pthread_t> started;
    // the stack the pool's threads get: the C library keeps the stacks of ended threads for
    // the next ones, so the probes' must take no more room than those
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, kStackBytes);
    {
        const std::lock_guard closed(gate);
        for (int i = 0; i < most; ++i) {
            pthread_t thread{};
            const int refused = ::pthread_create(
                &thread, &attributes,
                [](void *) -> void * {
                    const std::lock_guard passed(gate);
                    return nullptr;
                },
                nullptr);
            if (refused != 0) {
                if (started.empty())
                    *problem = QString::fromLocal8Bit(std::strerror(refused));
                break;
            }
            started.push_back(thread);
        }
    }
    ::pthread_attr_destroy(&attributes);
    for (pthread_t thread : started)
        ::pthread_join(thread, nullptr);
    return static_cast<int>(started.size());
}

} // namespace

QString startPaintingThreads() {
    QThreadPool *pool = QThreadPool::globalInstance();
    // as many as the system gives now, whose room is free again for the pool's own
    QString problem;
    const int threads =
        startableThreads(std::clamp(pool->maxThreadCount(), 1, kMostThreads), &problem);
    if (threads == 0)
        return QStringLiteral("cannot start a thread: %1").arg(problem);
    pool->setMaxThreadCount(threads);
    pool->setExpiryTimeout(-1);
    // a part of a fill needs little stack; the default (8 MiB each) is room a limited address
    // space lacks
    pool->setStackSize(kStackBytes);
    // Each part waits until all are handed out, so that the pool starts a thread for every one
    // and, keeping them, never starts another. The semaphores outlive the parts.
    auto handedOut = std::make_shared<QSemaphore>();
    auto ran = std::make_shared<QSemaphore>();
    for (int i = 0; i < threads; ++i) {
        pool->start([handedOut, ran] {
            handedOut->tryAcquire(1, kStartWaitMs);
            ran->release();
        });
    }
    handedOut->release(threads);
    ran->tryAcquire(threads, kStartWaitMs);
    return {};
}

} // namespace ruvo::ui
