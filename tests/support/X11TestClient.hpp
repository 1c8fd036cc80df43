#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel::testing {

// A plain X client for tests that put things on a private X server: solid
// windows, repaints, an ARGB pointer, pointer moves. Every call waits until
// the server has done what it asked (a round trip), so a test can look at
// the screen right after.
class X11TestClient {
public:
    explicit X11TestClient(const std::string& display);
    ~X11TestClient();
    X11TestClient(const X11TestClient&) = delete;
    X11TestClient& operator=(const X11TestClient&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

    // A mapped window filled with `rgb` (0xRRGGBB). Override-redirect windows
    // bypass the window manager, as the host's cover does. A class names
    // the window's application.
    xcb_window_t showWindow(int x, int y, int width, int height, std::uint32_t rgb, bool overrideRedirect = false,
                            const std::string& wmClass = {});
    // Fills the window with a new colour (a repaint, with damage).
    void paint(xcb_window_t window, std::uint32_t rgb);
    // Draws rows of small text-like glyph blocks over the window, different for every `seed`.
    void paintDetail(xcb_window_t window, int width, int height, std::uint32_t seed);
    void destroy(xcb_window_t window);
    // Names the window's application (WM_CLASS instance and class).
    void setClass(xcb_window_t window, const std::string& wmClass);
    // Asks the window manager to activate the window, as a task bar would.
    void activate(xcb_window_t window);
    // Waits until the window is viewable (a window manager maps it late).
    void waitViewable(xcb_window_t window);

    // The root's pointer: premultiplied ARGB pixels, row by row.
    void setRootCursor(int width, int height, int xhot, int yhot, const std::vector<std::uint32_t>& argb);
    void movePointer(int x, int y);
    // Hides the pointer for this client's lifetime, as the cover does.
    void hidePointer();

    void sync();
    // The colour (0xRRGGBB) the screen shows at a point of the root, as a
    // grab would read it; none when the server refuses.
    std::optional<std::uint32_t> rootPixel(int x, int y);

private:
    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
    xcb_window_t root_;
};

}  // namespace vel::testing
