#pragma once
// Waiting for something that another process or thread makes true.

#include <chrono>
#include <functional>

namespace ruvo::testing {

/// Polls `done` every 10 ms until it holds (true) or `timeout` has passed (false).
bool waitFor(const std::function<bool()> &done,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace ruvo::testing
