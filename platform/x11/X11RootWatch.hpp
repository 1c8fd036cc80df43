#pragma once

#include "kit/base/AsioQueue.hpp"
#include "platform/x11/XcbConnection.hpp"
#include "platform/x11/XcbEventWatch.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// A connection of its own that follows some of the root window's
// properties (the active window, the desktops), for a reader that lives on
// `thread`. It can be opened again when the X server came back, and it
// lets go of a connection the server dropped at once, so a dead server's
// socket never keeps the thread busy.
//
// Made, used and destroyed on `thread` (the constructor excepted), which
// must outlive it.
class X11RootWatch {
public:
    X11RootWatch(AsioQueue& thread, std::optional<std::string> display, std::vector<std::string> atomNames);
    ~X11RootWatch();
    X11RootWatch(const X11RootWatch&) = delete;
    X11RootWatch& operator=(const X11RootWatch&) = delete;

    // Connects (again), leaving any earlier connection, and goes on
    // watching when a watch was asked for; false when the display cannot be
    // reached or answers wrongly.
    bool open();
    // The live connection, or none.
    XcbConnection* connection() const { return x_.get(); }
    // The atom of the `index`th name given at construction.
    xcb_atom_t atom(std::size_t index) const { return atoms_.at(index); }

    // From now on (and after every open) `changed` runs once the watched
    // properties changed, or a window whose structure the reader selected
    // itself was unmapped or destroyed, several changes at once running it
    // once, and
    // `lost` runs after the server dropped the connection, which is gone by
    // then. Either may read through the connection.
    void watch(std::function<void()> changed, std::function<void()> lost);
    // Acts on the changes that replies brought along (they sit in XCB's own
    // queue, which no readable socket announces); call it after reading.
    void drain();

private:
    void startWatching();
    void close();

    AsioQueue& thread_;
    const std::optional<std::string> display_;
    const std::vector<std::string> atomNames_;
    std::vector<xcb_atom_t> atoms_;
    std::unique_ptr<XcbConnection> x_;
    std::unique_ptr<XcbEventWatch> events_;
    std::function<void()> changed_;
    std::function<void()> lost_;
};

}  // namespace vel
