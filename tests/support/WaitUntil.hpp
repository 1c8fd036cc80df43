#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vel::testing {

// Polls `condition` until it holds or `timeout` passed; for conditions that
// another thread or process makes true.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vel::testing
