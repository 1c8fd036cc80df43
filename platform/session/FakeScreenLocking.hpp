#pragma once

#include "platform/session/ScreenLocking.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// A session lock for tests: counts requests, answers them as told (at
// once, or when the test finishes them) and lets the test change the lock
// state the watcher sees. Lives on the caller's queue like the real one.
class FakeScreenLocking final : public ScreenLocking {
public:
    struct Control {
        int locks = 0;
        // How a request ends: confirmed, or refused for this reason.
        std::optional<std::string> refusal;
        // Requests wait for finish() instead of being answered at once.
        bool holdAnswers = false;
        std::vector<LockDone> pending;
        // The state a request that is confirmed leaves behind.
        bool locked = false;
        std::function<void(bool)> onChange;

        void finish(bool locked, const std::string& why = {}) {
            auto waiting = std::move(pending);
            pending.clear();
            for (auto& done : waiting) done(locked, why);
        }
        // The session's lock state changes (told to the watcher when there is one).
        void setLocked(bool value) {
            locked = value;
            if (onChange) onChange(value);
        }
    };

    explicit FakeScreenLocking(std::shared_ptr<Control> control = std::make_shared<Control>())
        : control_(std::move(control)) {}

    void lock(LockDone done) override {
        ++control_->locks;
        if (control_->holdAnswers) {
            control_->pending.push_back(std::move(done));
            return;
        }
        if (control_->refusal) {
            done(false, *control_->refusal);
            return;
        }
        done(true, {});
    }
    void watch(std::function<void(bool)> onChange) override {
        control_->onChange = std::move(onChange);
        control_->onChange(control_->locked);
    }

private:
    std::shared_ptr<Control> control_;
};

}  // namespace vel
