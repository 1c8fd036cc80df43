#pragma once

#include "platform/x11/XcbConnection.hpp"

#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// Tells the main thread when a top-level window was mapped or restacked,
// so the cover can climb back over it. Reads the root's substructure events
// on a connection of its own, woken by Qt's event loop. Main thread only;
// without a display it stays silent.
class RootRestacking {
public:
    // `changed` gets the window that moved; it may be one of the cover's own.
    RootRestacking(const std::optional<std::string>& display, std::function<void(std::uint32_t window)> changed);
    ~RootRestacking();
    RootRestacking(const RootRestacking&) = delete;
    RootRestacking& operator=(const RootRestacking&) = delete;

private:
    void read();

    std::unique_ptr<XcbConnection> x_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(std::uint32_t)> changed_;
};

}  // namespace vel
