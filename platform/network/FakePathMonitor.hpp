#pragma once

#include "platform/network/PathMonitor.hpp"

namespace vel {

// A network path the test reports by hand.
class FakePathMonitor final : public PathMonitor {
public:
    struct Control {
        Handler onPath;
        // Reports a settled path, as the real monitor does after a burst.
        void report(bool satisfied) {
            if (onPath) onPath(satisfied);
        }
    };

    explicit FakePathMonitor(std::shared_ptr<Control> control) : control_(std::move(control)) {}
    ~FakePathMonitor() override { control_->onPath = nullptr; }
    void start(Handler onPath) override { control_->onPath = std::move(onPath); }

    static PathMonitorFactory factory(std::shared_ptr<Control> control) {
        return [control](Queue&) { return std::make_unique<FakePathMonitor>(control); };
    }

private:
    std::shared_ptr<Control> control_;
};

}  // namespace vel
