/*
 * Runs a given warm-up on a detached thread and records under a mutex that it has finished, for
 * done() to read from any thread.
 */
#include "host/engine/streaming/EncoderWarmUp.hpp"

#include <chrono>
#include <thread>

namespace vel {

void EncoderWarmUp::start(double delaySeconds, std::function<void()> warmUp, std::function<void()> completion) {
    // The thread shares ownership, so this object must be held by a shared_ptr.
    std::thread([self = shared_from_this(), delaySeconds, warmUp = std::move(warmUp),
                 completion = std::move(completion)] {
        if (delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delaySeconds));
        if (warmUp) warmUp();
        {
            // Set before `completion` runs, so that done() is already true there.
            std::lock_guard lock(self->mutex_);
            self->done_ = true;
        }
        if (completion) completion();
    }).detach();
}

bool EncoderWarmUp::done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

}  // namespace vel
