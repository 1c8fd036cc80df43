#pragma once

#include "platform/display/CurrentXConnection.hpp"
#include "platform/display/DisplayModes.hpp"
#include "platform/display/DisplaySession.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <xcb/randr.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// The displays and their modes through RandR, on a connection of its own
// to the server that `session` reaches now (`display`, else $DISPLAY):
// none while it reaches none, a new one when the server comes back. A
// display is named by its monitor's first output. Setting a mode grows the X
// screen before the switch and shrinks it after, as RandR requires; modes
// the host creates use reduced-blanking timings at 60 Hz. Lives on the
// engine queue; every failure is the neutral answer.
class X11DisplayModes final : public DisplayModes {
public:
    explicit X11DisplayModes(std::shared_ptr<DisplaySession> session,
                             std::optional<std::string> display = std::nullopt);
    ~X11DisplayModes() override;

    std::string serverName() const override;
    std::vector<ActiveDisplay> activeDisplays() override;
    std::optional<OutputState> output(std::uint32_t display) override;
    std::optional<OutputState> outputNamed(const std::string& name) override;
    bool setMode(std::uint32_t display, std::uint32_t mode) override;
    std::optional<OutputMode> addMode(std::uint32_t display, std::int64_t width, std::int64_t height) override;
    void deleteMode(std::uint32_t display, std::uint32_t mode) override;

    // Whether an output of this name takes any mode the host gives it.
    static bool isVirtualOutput(const std::string& name);

private:
    XcbConnection* connection();
    // The first output `wanted` accepts, described.
    std::optional<OutputState> findOutput(
        const std::function<bool(XcbConnection&, xcb_randr_output_t, xcb_timestamp_t)>& wanted);

    std::string serverName_;
    CurrentXConnection connection_;
    int modesMade_ = 0;
};

}  // namespace vel
