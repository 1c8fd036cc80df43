#pragma once

#include "kit/base/Geometry.hpp"
#include "platform/keyboard/XkbHandles.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// The injector's own connection to the X display, probed once: XTEST and
// XKB must be there; RandR (the monitors) and XInput (what the XTEST
// devices hold) help when present. Every event goes through the core
// XTEST devices, which is how the cover's watch of local input knows the
// host's own events.
//
// Lifetime: owned by the injector and used on its queue only. Requests are
// buffered until flush(); a connection that broke stays broken (isBroken)
// and every call on it does nothing.
class XTestConnection {
public:
    // Connects to `display` (empty: $DISPLAY). Throws X11Error with the
    // reason when it cannot connect or the server lacks XTEST or XKB.
    explicit XTestConnection(const std::string& display);

    xcb_connection_t* get() const { return x_->get(); }
    xcb_window_t root() const { return root_; }
    Rect rootBounds() const { return rootBounds_; }
    std::int32_t keyboardDevice() const { return keyboardDevice_; }
    std::uint8_t xkbEventBase() const { return xkbEventBase_; }
    std::optional<std::uint8_t> randrEventBase() const { return randrEventBase_; }
    bool isBroken() const;

    void key(std::uint8_t keycode, bool down);
    void button(std::uint8_t button, bool down);
    void motion(Point p);
    void flush();
    // Waits until the server has handled everything sent before.
    void roundTrip();

    // What the core XTEST keyboard and pointer hold down (keycodes, button
    // numbers); empty without XInput.
    struct Held {
        std::vector<std::uint8_t> keys;
        std::vector<std::uint8_t> buttons;
    };
    Held heldByXTest();

    // The active RandR monitors in root coordinates; empty without RandR.
    std::vector<Rect> monitors();
    // The pointer on the root; none when it is on another screen.
    std::optional<Point> pointer();

private:
    std::unique_ptr<XcbConnection> x_;
    xcb_window_t root_ = 0;
    Rect rootBounds_;
    std::int32_t keyboardDevice_ = -1;
    std::uint8_t xkbEventBase_ = 0;
    std::optional<std::uint8_t> randrEventBase_;
    bool hasXInput_ = false;
};

}  // namespace vel
