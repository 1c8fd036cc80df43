#pragma once

#include "kit/base/AsioQueue.hpp"

#include <thread>

namespace vel {

// One named thread running one io_context ("velmora.host", "velmora.inject").
// Destroying the queue stops it; tasks not yet run are dropped.
class SerialQueue final : public AsioQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Runs `task` on the queue and waits for it; runs it inline when called on
    // the queue itself. For set-up, tests and shutdown, never a hot path.
    void sync(const std::function<void()>& task);

private:
    std::thread thread_;
};

// The main queue of a headless process: the io_context runs on the thread
// that calls run(), normally the process's main thread.
class AsioMainQueue final : public AsioQueue {
public:
    AsioMainQueue() : AsioQueue("main") {}
    void run() { runHere(); }
    void stop() { stopContext(); }
};

}  // namespace vel
