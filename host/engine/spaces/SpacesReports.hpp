#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/mac/MacSpaces.hpp"
#include "platform/session/Desktops.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vel {

// This computer's desktops as the phone's spaces: reported to the streaming
// phone every 2 s and on every change (only when they changed), and
// switched at its request. A move asks the window manager for the desktop,
// then watches every 0.15 s until it has stayed there 0.3 s, goes the rest
// of the way (at most twice) when it stopped short for a second after 3 s,
// and gives up 10 s after the request; a fresh report ends every move.
// Each move carries a generation, so a newer request ends the older watch.
// The streaming phone and the log are the engine link's; the desktops are
// read anew when the display server is back, and reported when the
// streaming phone's picture moves to another display. Lives on the engine
// queue.
class SpacesReports {
public:
    SpacesReports(std::shared_ptr<Queue> queue, std::shared_ptr<Desktops> desktops, bool dryRun, EngineLink& link);
    ~SpacesReports();

    // Once, at engine start: desktop changes report at once.
    void watchChanges();
    // The display server came back: the desktops are read from it anew.
    void reconnect() { desktops_->reconnect(); }
    void start();
    void stop();
    // Sends the current list now, when it changed.
    void report();
    // The phone's showSpace message: a space id as decimal text.
    void show(const Bytes& payload);
    // The desktops as they are now, for a status report.
    void read(std::function<void(std::optional<MacSpaces>)> done);
    // The widgets' show-space command; ignored while the streaming phone's
    // own move is under way.
    void showByCommand(std::uint64_t id);

private:
    void moveToTarget();
    void step(const std::optional<MacSpaces>& spaces);
    void watchMove(std::uint64_t generation, std::uint64_t last, double since);
    void check(std::uint64_t generation, std::optional<std::uint64_t> current, std::uint64_t last, double since);
    void finish();
    bool active() const;

    std::shared_ptr<Queue> queue_;
    std::shared_ptr<Desktops> desktops_;
    bool dryRun_;
    std::shared_ptr<EngineLink> link_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::optional<MacSpaces> sent_;
    TimerHandle timer_;
    std::optional<std::uint64_t> target_;
    std::optional<std::uint64_t> heading_;
    double pressedAt_ = -1e9;
    int fixes_ = 0;
    bool watching_ = false;
    bool byCommand_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace vel
