#pragma once

#include "platform/input/InputInjecting.hpp"
#include "platform/power/PowerAssertion.hpp"
#include "platform/session/FakeScreenLocking.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace vel::testing {

// Records every event instead of posting it.
class FakeInjector final : public InputInjecting {
public:
    struct Log {
        std::mutex mutex;
        std::vector<InputEvent> events;
        std::vector<Rect> placed;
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
    std::shared_ptr<Log> log() const { return log_; }

private:
    std::shared_ptr<Log> log_;
    Rect bounds_{0, 0, 1440, 900};
};

// A power hold that remembers every change of state.
class FakePowerAssertion final : public PowerAssertion {
public:
    struct Record {
        Kind kind;
        std::string reason;
        std::vector<bool> changes;
    };
    explicit FakePowerAssertion(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    void set(bool on) override {
        if (on == held_) return;
        held_ = on;
        record_->changes.push_back(on);
    }
    bool isHeld() const override { return held_; }

private:
    std::shared_ptr<Record> record_;
    bool held_ = false;
};

}  // namespace vel::testing
