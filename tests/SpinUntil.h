#pragma once

// Waits for another thread by spinning on real time, for the tests whose
// threads have no event to wait on.

#include <chrono>
#include <functional>
#include <thread>

namespace pxtest {

// Waits (spinning, on real time) until `done` holds; false after 20 s, so a
// broken thread fails the test instead of hanging it.
inline bool SpinUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace pxtest
