#pragma once

#include <string_view>

namespace vel {

// Whether the routing tables, as /proc/net/route (IPv4) and
// /proc/net/ipv6_route (IPv6) list them, hold a default route that is up
// and leaves through an interface other than loopback.
bool hasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes);

// The network path is usable: an interface other than loopback is up with
// an address, and a default route exists. Reads the machine's (the
// network namespace's) interfaces and routes.
bool networkPathSatisfied();

}  // namespace vel
