#pragma once

#include "kit/media/AudioOutput.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vel {

// Plays decoded sound with a short, bounded delay: the first sound waits
// until startLatency of it is queued, and a buffer arriving while more than
// maxLatency is queued is dropped. enqueue() and stop() come from one owner
// thread; the output's handlers run on its own thread.
class AudioPlayback {
public:
    explicit AudioPlayback(std::shared_ptr<AudioOutput> output);

    double maxLatency = 0.15;
    double startLatency = 0.04;

    // Seconds of sound scheduled and not yet heard; from any thread.
    double queuedSeconds() const;

    void enqueue(PcmBuffer buffer);
    // Stops the output; the connection and its format are kept, so the next
    // buffer of that format waits for the reserve again.
    void stop();

private:
    struct Account {
        mutable std::mutex lock;
        std::int64_t queuedFrames = 0;
        bool started = false;
        double sampleRate = 0;
    };

    std::shared_ptr<AudioOutput> output_;
    std::optional<AudioFormat> format_;
    std::shared_ptr<Account> account_ = std::make_shared<Account>();
};

}  // namespace vel
