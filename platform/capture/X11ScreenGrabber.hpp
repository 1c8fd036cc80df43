#pragma once

#include "platform/x11/XcbConnection.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// A picture read from the server: B, G, R, X bytes per pixel, rows of
// `bytesPerRow`. It lives in the grabber's memory and stays valid, and
// writable, until the grabber's next grab.
struct GrabbedImage {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
};

// Reads rectangles of a drawable through memory shared with the X server: a
// memfd segment passed over the socket, else a SysV segment, else (a remote
// server) plain GetImage, which is a hundred times slower. Owns the segment
// and its attachment; lives on its connection's thread.
class X11ScreenGrabber {
public:
    enum class Transport { memfd, sysv, getImage };

    // Throws X11Error::unsupported when the screen's pixels are not 32-bit
    // B, G, R, X (depth 24 or 32), the only layout read without conversion.
    explicit X11ScreenGrabber(XcbConnection& connection);
    ~X11ScreenGrabber();
    X11ScreenGrabber(const X11ScreenGrabber&) = delete;
    X11ScreenGrabber& operator=(const X11ScreenGrabber&) = delete;

    Transport transport() const { return transport_; }

    // The rectangle (x, y, width, height) of `drawable`, which must have the
    // screen's depth. Throws X11Error when the server refuses (a rectangle
    // outside the drawable) or the connection is lost.
    GrabbedImage grab(xcb_drawable_t drawable, int x, int y, int width, int height);

private:
    // Makes a segment of at least `size` bytes, trying the transports in order.
    void reserve(std::size_t size);
    bool attachMemfd(std::size_t size);
    bool attachSysv(std::size_t size);
    void release();

    XcbConnection& connection_;
    Transport transport_ = Transport::getImage;
    std::uint32_t segment_ = 0;  // the server's name for the attachment, 0 when none
    std::uint8_t* memory_ = nullptr;
    std::size_t size_ = 0;
    bool memfdFailed_ = false;
    bool sysvFailed_ = false;
    std::vector<std::uint8_t> copy_;  // GetImage's pixels
};

// Whether the screen's pixels are 32-bit B, G, R, X; else a description of
// what they are, for the error.
std::optional<std::string> unsupportedPixelLayout(const xcb_setup_t& setup, const xcb_screen_t& screen);

}  // namespace vel
