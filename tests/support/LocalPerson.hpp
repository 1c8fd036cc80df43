#pragma once

#include <xcb/xcb.h>

#include <string>

namespace vel::testing {

// Someone at the computer's own keyboard and mouse: a second XInput2 master
// device whose XTEST devices post this client's fake input, so the host
// cannot take it for its own injector (which posts through the core pair).
class LocalPerson {
public:
    explicit LocalPerson(const std::string& display);
    ~LocalPerson();
    LocalPerson(const LocalPerson&) = delete;
    LocalPerson& operator=(const LocalPerson&) = delete;

    // Each waits until the server has taken the event.
    void moveTo(int x, int y);
    void pressKey(int keycode = 38);
    void click(int x, int y, int button = 1);
    // Many moves in one go, then one round trip.
    void wiggle(int count);

private:
    void fake(std::uint8_t type, std::uint8_t detail, int x, int y);

    xcb_connection_t* connection_;
    xcb_window_t root_;
};

// Fake input through the core pair's XTEST devices, as the host's injector
// posts it.
void postAsHost(const std::string& display, int moves);

}  // namespace vel::testing
