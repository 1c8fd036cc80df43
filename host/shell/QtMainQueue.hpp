#pragma once

#include "kit/base/Queue.hpp"

#include <QObject>

#include <memory>
#include <string>
#include <thread>

namespace vel {

// The main queue wherever a window can exist: tasks run on the thread of Qt's
// event loop, between its events. Made on that thread after the application
// object; tasks and timers may be scheduled and cancelled from any thread.
// Timers keep absolute deadlines like the serial queues, so a periodic task
// does not drift by the time it takes to run. Tasks still pending when the
// queue is destroyed never run.
class QtMainQueue final : public Queue {
public:
    QtMainQueue();
    ~QtMainQueue() override;

    void async(std::function<void()> task) override;
    TimerHandle after(Duration delay, std::function<void()> task) override;
    TimerHandle every(Duration delay, Duration period, std::function<void()> task) override;
    bool isCurrent() const override { return std::this_thread::get_id() == thread_; }
    TimePoint now() const override { return SteadyClock::now(); }
    const std::string& label() const override { return label_; }

private:
    struct Poster;
    TimerHandle schedule(TimePoint deadline, Duration period, std::function<void()> task);

    std::string label_ = "main";
    std::thread::id thread_;
    // Owns the Qt timers; queued calls addressed to it are dropped with it.
    std::unique_ptr<QObject> context_;
    std::shared_ptr<Poster> poster_;
};

}  // namespace vel
