/*
 * Owns one connection to an X server and turns XCB's silent failures into X11Error. Opening
 * settles the display name, connects and finds the screen; from then on the object closes the
 * connection when it is destroyed. Extensions are probed together at the first question about any
 * of them, and later questions are answered from the stored results.
 */
#include "platform/x11/XcbConnection.hpp"

#include "platform/x11/XConnectionLock.hpp"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace vel {

namespace {

// The ids are XCB's own global objects, and XCB caches what it learns about an extension under
// them. `count` is only the number of extensions and has no id.
xcb_extension_t* extensionId(X11Extension which) {
    switch (which) {
        case X11Extension::shm: return &xcb_shm_id;
        case X11Extension::damage: return &xcb_damage_id;
        case X11Extension::xfixes: return &xcb_xfixes_id;
        case X11Extension::composite: return &xcb_composite_id;
        case X11Extension::render: return &xcb_render_id;
        case X11Extension::randr: return &xcb_randr_id;
        case X11Extension::xinput: return &xcb_input_id;
        case X11Extension::xtest: return &xcb_test_id;
        case X11Extension::count: break;
    }
    return nullptr;
}

// The newest version of each extension this host was written against; the
// server answers with what it can do up to that.
struct VersionQuery {
    // The number of the version request. Each extension has its own cookie type, so one array can
    // hold only the sequence they have in common.
    unsigned int sequence = 0;
    // Stays false for an extension the server lacks, so that no reply is awaited for a request
    // that never went out.
    bool sent = false;
};

}  // namespace

const char* extensionName(X11Extension extension) {
    switch (extension) {
        case X11Extension::shm: return "MIT-SHM";
        case X11Extension::damage: return "DAMAGE";
        case X11Extension::xfixes: return "XFIXES";
        case X11Extension::composite: return "Composite";
        case X11Extension::render: return "RENDER";
        case X11Extension::randr: return "RANDR";
        case X11Extension::xinput: return "XInputExtension";
        case X11Extension::xtest: return "XTEST";
        case X11Extension::count: break;
    }
    return "?";
}

// A display given by the caller wins even when it is empty: that yields none rather than falling
// back to DISPLAY.
std::optional<std::string> XcbConnection::namedDisplay(const std::optional<std::string>& display) {
    std::string name;
    if (display) {
        name = *display;
    } else if (const char* fromEnvironment = std::getenv("DISPLAY")) {
        name = fromEnvironment;
    }
    if (name.empty()) return std::nullopt;
    return name;
}

std::unique_ptr<XcbConnection> XcbConnection::open(const std::optional<std::string>& display) {
    const auto named = namedDisplay(display);
    if (!named) throw X11Error(X11Error::Code::noDisplay, "no X display is set");
    const std::string& name = *named;
    int screenNumber = 0;
    xcb_connection_t* connection = connectToX(name.c_str(), &screenNumber);
    // xcb_connect returns an object even when it fails, never null, and that object must still be
    // released.
    if (xcb_connection_has_error(connection)) {
        disconnectFromX(connection);
        throw X11Error(X11Error::Code::cannotOpen, "the X display \"" + name + "\" cannot be opened");
    }
    const xcb_screen_t* screen = nullptr;
    // Screens are a list that can only be walked. For ":0.1" the number is 1, so the loop stops at
    // the second root; a number past the last screen leaves `screen` null.
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
        if (i == screenNumber) {
            // Points into the setup data that the connection owns, so it is valid only until the
            // disconnect.
            screen = it.data;
            break;
        }
    }
    if (!screen) {
        disconnectFromX(connection);
        throw X11Error(X11Error::Code::cannotOpen, "the X display \"" + name + "\" has no such screen");
    }
    // From here the destructor closes the connection; the failures above had to do it themselves.
    return std::unique_ptr<XcbConnection>(new XcbConnection(connection, screen, name));
}

XcbConnection::XcbConnection(xcb_connection_t* connection, const xcb_screen_t* screen, std::string displayName)
    : connection_(connection), screen_(screen), displayName_(std::move(displayName)) {}

// Only X11Error becomes null; any other exception still reaches the caller.
std::unique_ptr<XcbConnection> XcbConnection::tryOpen(const std::optional<std::string>& display) {
    try {
        return open(display);
    } catch (const X11Error&) {
        return nullptr;
    }
}

XcbConnection::~XcbConnection() { disconnectFromX(connection_); }

void XcbConnection::flush() {
    if (xcb_flush(connection_) <= 0) throw X11Error::connectionLost();
}

std::uint32_t XcbConnection::generateId() {
    const std::uint32_t id = xcb_generate_id(connection_);
    // All bits set is how xcb_generate_id reports failure; used as an id, it would only make later
    // requests fail.
    if (id == static_cast<std::uint32_t>(-1)) throw X11Error::connectionLost();
    return id;
}

// Waits for the server's verdict on one request and returns its error code, or none when it
// succeeded. The cookie must come from a `_checked` request: errors of unchecked ones go to the
// event queue instead.
std::optional<std::uint8_t> XcbConnection::check(xcb_void_cookie_t cookie) {
    XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
    if (error) return error->error_code;
    // A lost connection also gives no error, so without this test it would pass for success.
    throwIfLost();
    return std::nullopt;
}

// The first call blocks while all extensions are probed. `which` must be a real extension: `count`
// would index past the last one.
const X11ExtensionInfo& XcbConnection::extension(X11Extension which) {
    if (!probed_) probeExtensions();
    return extensions_[static_cast<std::size_t>(which)];
}

// The message tells the two cases apart: with 1.2 wanted, a server that has only MIT-SHM 1.1 is
// said to lack it "in version 1.2", while a missing extension is named without a version.
const X11ExtensionInfo& XcbConnection::requireExtension(X11Extension which, std::uint32_t major, std::uint32_t minor) {
    const auto& info = extension(which);
    if (!info.atLeast(major, minor)) {
        throw X11Error(X11Error::Code::missingExtension,
                       std::string("the X server lacks the ") + extensionName(which) + " extension" +
                           (info.present ? " in version " + std::to_string(major) + "." + std::to_string(minor) : ""));
    }
    return info;
}

// Works in three passes: ask which extensions exist, send a version query to each one found, then
// collect the versions. Sending all queries before reading an answer makes the versions cost one
// more round trip, not one for each extension.
void XcbConnection::probeExtensions() {
    constexpr auto count = static_cast<std::size_t>(X11Extension::count);
    // Every query goes out before the first answer is read: one round trip.
    for (std::size_t i = 0; i < count; ++i) xcb_prefetch_extension_data(connection_, extensionId(static_cast<X11Extension>(i)));
    std::array<VersionQuery, count> queries{};
    for (std::size_t i = 0; i < count; ++i) {
        const auto which = static_cast<X11Extension>(i);
        // The data belongs to XCB's cache on the connection and must not be freed, hence the plain
        // pointer.
        const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection_, extensionId(which));
        // Comes before the test for a missing extension, because a dead connection gives null too
        // and would look like a server without extensions.
        throwIfLost();
        if (!data || !data->present) continue;
        auto& info = extensions_[i];
        info.majorOpcode = data->major_opcode;
        info.firstEvent = data->first_event;
        info.firstError = data->first_error;
        auto& query = queries[i];
        query.sent = true;
        // For some extensions, XFIXES and XInput among them, this is also the handshake that must
        // come before their other requests: the server holds the client to the version agreed
        // here.
        switch (which) {
            case X11Extension::shm: query.sequence = xcb_shm_query_version(connection_).sequence; break;
            case X11Extension::damage: query.sequence = xcb_damage_query_version(connection_, 1, 1).sequence; break;
            case X11Extension::xfixes: query.sequence = xcb_xfixes_query_version(connection_, 6, 0).sequence; break;
            case X11Extension::composite:
                query.sequence = xcb_composite_query_version(connection_, 0, 4).sequence;
                break;
            case X11Extension::render: query.sequence = xcb_render_query_version(connection_, 0, 11).sequence; break;
            case X11Extension::randr: query.sequence = xcb_randr_query_version(connection_, 1, 6).sequence; break;
            case X11Extension::xinput: query.sequence = xcb_input_xi_query_version(connection_, 2, 3).sequence; break;
            case X11Extension::xtest: query.sequence = xcb_test_get_version(connection_, 2, 2).sequence; break;
            case X11Extension::count: break;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!queries[i].sent) continue;
        auto& info = extensions_[i];
        const unsigned int sequence = queries[i].sequence;
        // Reads one version reply. The caller passes the reply function with an empty cookie of
        // the matching type, and the sequence kept from the second pass makes it the cookie of the
        // request that was sent.
        const auto take = [&](auto fetch, auto cookie) {
            cookie.sequence = sequence;
            if (auto answer = reply(fetch, cookie)) {
                // Set only once the version is known, so an extension that the server lists but
                // whose query fails is not reported as present.
                info.present = true;
                info.major = answer->major_version;
                info.minor = answer->minor_version;
            }
        };
        switch (static_cast<X11Extension>(i)) {
            case X11Extension::shm: take(xcb_shm_query_version_reply, xcb_shm_query_version_cookie_t{}); break;
            case X11Extension::damage: take(xcb_damage_query_version_reply, xcb_damage_query_version_cookie_t{}); break;
            case X11Extension::xfixes: take(xcb_xfixes_query_version_reply, xcb_xfixes_query_version_cookie_t{}); break;
            case X11Extension::composite:
                take(xcb_composite_query_version_reply, xcb_composite_query_version_cookie_t{});
                break;
            case X11Extension::render: take(xcb_render_query_version_reply, xcb_render_query_version_cookie_t{}); break;
            case X11Extension::randr: take(xcb_randr_query_version_reply, xcb_randr_query_version_cookie_t{}); break;
            case X11Extension::xinput:
                take(xcb_input_xi_query_version_reply, xcb_input_xi_query_version_cookie_t{});
                break;
            case X11Extension::xtest: take(xcb_test_get_version_reply, xcb_test_get_version_cookie_t{}); break;
            case X11Extension::count: break;
        }
    }
    // Set last: when the connection is lost halfway, the exception leaves this false and the next
    // question probes again.
    probed_ = true;
}

}  // namespace vel
