#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace vel {

// The one-time background warm-up of the video encoder; until it is done the
// video path makes no encoder of its own. Shared with the warm-up thread.
class EncoderWarmUp : public std::enable_shared_from_this<EncoderWarmUp> {
public:
    // Runs the warm-up on a thread of its own after `delaySeconds`, then calls
    // `completion` there. Returns at once.
    void start(double delaySeconds, std::function<void()> warmUp, std::function<void()> completion);
    bool done() const;

private:
    mutable std::mutex mutex_;
    bool done_ = false;
};

}  // namespace vel
