/*
 * Checks the condition on the calling thread, at least once even with a zero timeout, against a
 * clock that never jumps.
 */
#include "support/wait_for.h"

#include <thread>

namespace ruvo::testing {

bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace ruvo::testing
