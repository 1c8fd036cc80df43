#pragma once

#include "platform/x11/XcbConnection.hpp"

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace vel {

// Atoms by name for one connection, each asked of the server once. Lives
// with its connection, on that connection's thread.
class AtomCache {
public:
    explicit AtomCache(XcbConnection& connection) : connection_(connection) {}

    // Interns every name not yet known in one round trip.
    void prefetch(std::initializer_list<std::string_view> names);
    // The atom, interned when needed; throws X11Error when the server
    // refuses or the connection is lost.
    xcb_atom_t get(std::string_view name);

private:
    XcbConnection& connection_;
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
};

}  // namespace vel
