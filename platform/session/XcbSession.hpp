#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// XCB hands replies and events out as malloc'd blocks.
struct XcbBlockFree {
    void operator()(void* block) const { std::free(block); }
};
template <class T>
using XcbBlock = std::unique_ptr<T, XcbBlockFree>;

// One small connection to the X server for the session's own readers (the
// desktops, the prompt windows, the display's power), used from one thread
// only. Opening fails (none) when there is no X server. Replies that do not
// come (an error, a lost server) read as none.
class XcbSession {
public:
    static std::unique_ptr<XcbSession> open(const std::optional<std::string>& display = std::nullopt);
    ~XcbSession();
    XcbSession(const XcbSession&) = delete;
    XcbSession& operator=(const XcbSession&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    bool isLost() const { return xcb_connection_has_error(connection_) != 0; }

    xcb_atom_t atom(std::string_view name);
    // The 32-bit values of a property (CARDINAL, WINDOW, ATOM); none when
    // the property is missing or of another format.
    std::optional<std::vector<std::uint32_t>> cardinals(xcb_window_t window, xcb_atom_t property);
    // The bytes of a STRING property such as WM_CLASS.
    std::optional<std::string> text(xcb_window_t window, xcb_atom_t property);

private:
    XcbSession(xcb_connection_t* connection, xcb_window_t root) : connection_(connection), root_(root) {}

    xcb_connection_t* connection_;
    xcb_window_t root_;
};

}  // namespace vel
