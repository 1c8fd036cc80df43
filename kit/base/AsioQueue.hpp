#pragma once

#include "kit/base/Queue.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <thread>

namespace vel {

// The part shared by the serial queues and the headless main queue: one
// io_context whose handlers run on exactly one thread. Asio objects (sockets,
// signal sets) that live on the queue are made on `context()`.
class AsioQueue : public Queue {
public:
    explicit AsioQueue(std::string label);
    ~AsioQueue() override;

    void async(std::function<void()> task) override;
    TimerHandle after(Duration delay, std::function<void()> task) override;
    TimerHandle every(Duration delay, Duration period, std::function<void()> task) override;
    bool isCurrent() const override;
    TimePoint now() const override { return SteadyClock::now(); }
    const std::string& label() const override { return label_; }

    asio::io_context& context() { return *context_; }

protected:
    // Runs the context on the calling thread until stop().
    void runHere();
    void stopContext();

    std::string label_;
    std::shared_ptr<asio::io_context> context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::atomic<std::thread::id> runner_{};
};

}  // namespace vel
