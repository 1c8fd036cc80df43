#pragma once

#include "platform/display/DisplaySession.hpp"

#include <atomic>

namespace vel {

// For tests: a display server the test takes away, brings back and
// reshapes by hand. It starts connected (connection 1) with one display of
// 1440 × 900. Observers run on the test's thread, at the change.
class FakeDisplaySession final : public DisplaySession {
public:
    static std::vector<ActiveDisplay> oneDisplay(double width = 1440, double height = 900) {
        return {ActiveDisplay{1, "screen", Rect{0, 0, width, height}, true, 0}};
    }

    FakeDisplaySession() : facts_(DisplayFacts{true, 1, oneDisplay()}) {}

    DisplayFacts facts() const override { return facts_.get(); }
    Subscription subscribe(std::function<void(const DisplayFacts&)> changed) override {
        return facts_.subscribe(std::move(changed));
    }
    void reachNow() override { ++reachRequests; }

    // The server went away.
    void lose() {
        auto facts = facts_.get();
        facts_.set(DisplayFacts{false, facts.connection, {}});
    }
    // A server is reached again, on a new connection.
    void comeBack(std::vector<ActiveDisplay> displays = oneDisplay()) {
        const auto facts = facts_.get();
        facts_.set(DisplayFacts{true, facts.connection + 1, std::move(displays)});
    }
    // The displays changed on the same server.
    void setDisplays(std::vector<ActiveDisplay> displays) {
        auto facts = facts_.get();
        facts.displays = std::move(displays);
        facts_.set(std::move(facts));
    }

    std::atomic<int> reachRequests{0};

private:
    Published<DisplayFacts> facts_;
};

}  // namespace vel
