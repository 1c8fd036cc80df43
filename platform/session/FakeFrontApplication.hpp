#pragma once

#include "platform/session/FrontApplication.hpp"

namespace vel {

// A front application the test switches by hand, on the owner's queue.
class FakeFrontApplication final : public FrontApplication {
public:
    struct Control {
        std::optional<FrontAppInfo> app;
        std::function<void(const std::optional<FrontAppInfo>&)> changed;
        int reconnects = 0;
        // Brings another application to the front.
        void activate(FrontAppInfo info) {
            app = info;
            if (changed) changed(info);
        }
        // The last application window closed.
        void deactivate() {
            app.reset();
            if (changed) changed(std::nullopt);
        }
    };
    explicit FakeFrontApplication(std::shared_ptr<Control> control) : control_(std::move(control)) {}

    std::optional<FrontAppInfo> current() const override { return control_->app; }
    void watch(std::function<void(const std::optional<FrontAppInfo>&)> changed) override {
        control_->changed = std::move(changed);
    }
    void reconnect() override { ++control_->reconnects; }

private:
    std::shared_ptr<Control> control_;
};

}  // namespace vel
