#pragma once

#include "platform/input/InputInjecting.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace vel {

// For tests: records every event and pointer placement instead of posting
// them. Any thread; the log may be shared with the test after the engine
// took the injector.
class FakeInjector final : public InputInjecting {
public:
    struct Log {
        std::mutex mutex;
        std::vector<InputEvent> events;
        std::vector<Rect> placed;
        int reconnects = 0;
    };
    explicit FakeInjector(std::shared_ptr<Log> log = std::make_shared<Log>()) : log_(std::move(log)) {}
    void setTargetBounds(Rect bounds) override { bounds_ = bounds; }
    Rect targetBounds() const override { return bounds_; }
    void post(const InputEvent& event) override {
        std::lock_guard lock(log_->mutex);
        log_->events.push_back(event);
    }
    void placePointer(Rect rect, std::optional<Rect>) override {
        std::lock_guard lock(log_->mutex);
        log_->placed.push_back(rect);
    }
    std::int64_t postedCount() const override {
        std::lock_guard lock(log_->mutex);
        return static_cast<std::int64_t>(log_->events.size());
    }
    void reconnect() override {
        std::lock_guard lock(log_->mutex);
        ++log_->reconnects;
    }
    std::shared_ptr<Log> log() const { return log_; }

private:
    std::shared_ptr<Log> log_;
    Rect bounds_{0, 0, 1440, 900};
};

}  // namespace vel
