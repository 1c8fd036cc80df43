/*
 * An in-memory audio output whose clock is the test: schedule() queues a buffer with its handler,
 * and hear() takes buffers off the front and runs the handlers on the calling thread. connect()
 * and stop() empty the queue without running any handler. The mutex guards the queue and flags but
 * is not held while a handler runs.
 */
#pragma once

#include "kit/media/AudioOutput.hpp"

#include <deque>
#include <mutex>
#include <vector>

namespace vel {

// An output device for tests: it hears nothing until the test plays the
// queue with hear(), and logs what it was asked to do.
class FakeAudioOutput final : public AudioOutput {
public:
    struct Scheduled {
        PcmBuffer buffer;
        std::function<void()> played;
    };

    void connect(const AudioFormat& format) override {
        std::lock_guard guard(mutex_);
        log.push_back("connect");
        connectedFormat = format;
        queue_.clear();
        // Connecting also stops the output, so start() and play() have to follow it again.
        running_ = false;
        playing = false;
    }
    void schedule(PcmBuffer buffer, std::function<void()> played) override {
        std::lock_guard guard(mutex_);
        queue_.push_back({std::move(buffer), std::move(played)});
    }
    bool isRunning() const override {
        std::lock_guard guard(mutex_);
        return running_;
    }
    void start() override {
        std::lock_guard guard(mutex_);
        log.push_back("start");
        // With deviceWorks false the call is still logged, but isRunning() stays false, which
        // imitates a device that will not start.
        running_ = deviceWorks;
    }
    void play() override {
        std::lock_guard guard(mutex_);
        log.push_back("play");
        playing = true;
    }
    void stop() override {
        std::lock_guard guard(mutex_);
        log.push_back("stop");
        queue_.clear();
        running_ = false;
        playing = false;
    }

    // Plays the oldest `count` queued buffers, running their handlers.
    void hear(std::size_t count = 1) {
        for (std::size_t i = 0; i < count; ++i) {
            std::function<void()> played;
            {
                std::lock_guard guard(mutex_);
                if (queue_.empty()) return;
                // The handler is moved out and run after the lock is released, because it may call
                // schedule() or stop(), which take the same non-recursive mutex.
                played = std::move(queue_.front().played);
                queue_.pop_front();
            }
            if (played) played();
        }
    }
    std::size_t queued() const {
        std::lock_guard guard(mutex_);
        return queue_.size();
    }

    bool deviceWorks = true;
    bool playing = false;
    std::optional<AudioFormat> connectedFormat;
    std::vector<std::string> log;

private:
    mutable std::mutex mutex_;
    std::deque<Scheduled> queue_;
    bool running_ = false;
};

}  // namespace vel
