#pragma once

#include "platform/x11/X11Error.hpp"
#include "platform/x11/XcbReply.hpp"

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// The extensions the host's X11 components use, probed together.
enum class X11Extension : std::uint8_t { shm, damage, xfixes, composite, render, randr, xinput, xtest, count };

struct X11ExtensionInfo {
    bool present = false;
    std::uint8_t majorOpcode = 0;
    std::uint8_t firstEvent = 0;
    std::uint8_t firstError = 0;
    // The version both sides agreed on.
    std::uint32_t major = 0;
    std::uint32_t minor = 0;

    bool atLeast(std::uint32_t wantedMajor, std::uint32_t wantedMinor) const {
        return present && (major > wantedMajor || (major == wantedMajor && minor >= wantedMinor));
    }
};

const char* extensionName(X11Extension extension);

// One connection to the X server, owned by one component and used from one
// thread only: connections are never shared, so each component drains its
// own events and a slow one holds up nobody else. Everything that can fail
// throws X11Error; once the server is gone every call that talks to it
// throws X11Error::connectionLost.
class XcbConnection {
public:
    // The display `open` would open: `display`, else $DISPLAY; none when
    // neither names one.
    static std::optional<std::string> namedDisplay(const std::optional<std::string>& display = std::nullopt);
    // Opens `display`, or $DISPLAY when none is given.
    static std::unique_ptr<XcbConnection> open(const std::optional<std::string>& display = std::nullopt);
    // The same, or none where there is no display to open (for readers that
    // simply have nothing to say without one).
    static std::unique_ptr<XcbConnection> tryOpen(const std::optional<std::string>& display = std::nullopt);
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    const xcb_screen_t& screen() const { return *screen_; }
    xcb_window_t root() const { return screen_->root; }
    int fileDescriptor() const { return xcb_get_file_descriptor(connection_); }
    const std::string& displayName() const { return displayName_; }

    bool isLost() const { return xcb_connection_has_error(connection_) != 0; }
    void throwIfLost() const {
        if (isLost()) throw X11Error::connectionLost();
    }
    void flush();
    std::uint32_t generateId();

    // Probes every extension of the table in one round trip the first time
    // any is asked for, agreeing on the newest version both sides know.
    const X11ExtensionInfo& extension(X11Extension which);
    // Throws missingExtension naming the extension when it is absent or
    // older than wanted.
    const X11ExtensionInfo& requireExtension(X11Extension which, std::uint32_t major, std::uint32_t minor);

    // The reply to a request, or none when the server answered with an error
    // (its code is then in lastErrorCode()); throws when the connection is lost.
    template <class Reply, class Cookie>
    XcbReply<Reply> reply(Reply* (*fetch)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie) {
        xcb_generic_error_t* error = nullptr;
        XcbReply<Reply> answer(fetch(connection_, cookie, &error));
        XcbReply<xcb_generic_error_t> owned(error);
        lastErrorCode_ = error ? error->error_code : 0;
        if (!answer) throwIfLost();
        return answer;
    }
    // The error code of a checked request without a reply, or none when it
    // succeeded; throws when the connection is lost.
    std::optional<std::uint8_t> check(xcb_void_cookie_t cookie);
    std::uint8_t lastErrorCode() const { return lastErrorCode_; }

private:
    XcbConnection(xcb_connection_t* connection, const xcb_screen_t* screen, std::string displayName);
    void probeExtensions();

    xcb_connection_t* connection_;
    const xcb_screen_t* screen_;
    std::string displayName_;
    bool probed_ = false;
    std::array<X11ExtensionInfo, static_cast<std::size_t>(X11Extension::count)> extensions_{};
    std::uint8_t lastErrorCode_ = 0;
};

}  // namespace vel
