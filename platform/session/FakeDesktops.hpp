#pragma once

#include "platform/session/Desktops.hpp"

#include <memory>
#include <vector>

namespace vel {

// Desktops for tests: the test sets them, moves between them, and sees
// every desktop the engine asked to show. Answers at once.
class FakeDesktops final : public Desktops {
public:
    struct Control {
        std::optional<MacSpaces> spaces;
        std::vector<std::uint64_t> shown;
        // Whether a show() moves the current desktop by itself.
        bool follows = true;
        std::function<void()> changed;
        std::size_t reads = 0;
        int reconnects = 0;

        void setCurrent(std::uint64_t id) {
            if (spaces) spaces->current = id;
            if (changed) changed();
        }
    };
    explicit FakeDesktops(std::shared_ptr<Control> control = std::make_shared<Control>())
        : control_(std::move(control)) {}

    void read(std::function<void(std::optional<MacSpaces>)> done) override {
        ++control_->reads;
        done(control_->spaces);
    }
    void show(std::uint64_t id) override {
        control_->shown.push_back(id);
        if (control_->follows) control_->setCurrent(id);
    }
    void watch(std::function<void()> changed) override { control_->changed = std::move(changed); }
    void reconnect() override { ++control_->reconnects; }

private:
    std::shared_ptr<Control> control_;
};

}  // namespace vel
