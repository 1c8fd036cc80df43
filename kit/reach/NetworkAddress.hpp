#pragma once

#include "kit/reach/NetworkEndpoint.hpp"

#include <asio/ip/address.hpp>

#include <string_view>

namespace vel {

// Whether a peer is on the local network. The host classes every accepted
// connection by its remote address with this, and only local peers may
// pair, so these rules are part of the pairing security.
//
// Local: "localhost" and ::1; IPv4 in 10/8, 127/8, 100.64/10, 169.254/16,
// 172.16/12 and 192.168/16, also mapped into IPv6 (::ffff:a.b.c.d); IPv6
// link-local fe80::/10 and unique-local fc00::/7, with or without a zone;
// names ending in ".local" or ".local.".
namespace NetworkAddress {

bool isLocal(std::string_view text);
// A resolved service found by browsing is local; a host and port is local
// when its host is.
bool isLocal(const NetworkEndpoint& endpoint);
// The remote address of an accepted connection, by its standard text form.
bool isLocal(const asio::ip::address& address);

}  // namespace NetworkAddress

}  // namespace vel
