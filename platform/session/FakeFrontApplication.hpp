#pragma once

#include "platform/session/FrontApplication.hpp"

namespace vel {

// A front application the test switches by hand, on the owner's queue.
class FakeFrontApplication final : public FrontApplication {
public:
    struct Control {
        std::optional<FrontAppInfo> app;
        std::function<void(const FrontAppInfo&)> changed;
        // Brings another application to the front.
        void activate(FrontAppInfo info) {
            app = info;
            if (changed) changed(info);
        }
    };
    explicit FakeFrontApplication(std::shared_ptr<Control> control) : control_(std::move(control)) {}

    std::optional<FrontAppInfo> current() const override { return control_->app; }
    void watch(std::function<void(const FrontAppInfo&)> changed) override { control_->changed = std::move(changed); }

private:
    std::shared_ptr<Control> control_;
};

}  // namespace vel
