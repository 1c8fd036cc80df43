#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// chooseLocalIPv4 over this computer's interfaces (getifaddrs, sysfs for
// which of them are network cards); none when the list cannot be read.
// Reads the system on the caller's thread; cheap enough for any queue.
std::optional<std::string> localIPv4Address();

// Every address of an interface that is up, except loopback and link-local
// ones (a phone would need the interface's name for those): IPv4 first,
// then IPv6, each once, in the interfaces' order. Empty when the list
// cannot be read.
std::vector<std::string> localAddresses();

// The private IPv4 address this computer would send from to reach `toward`
// (a dotted IPv4 address): the system's route choice for a UDP socket
// connected there, which sends nothing. None when `toward` does not parse,
// there is no route, or the chosen address is not private.
std::optional<std::string> localAddress(std::string_view toward);

}  // namespace vel
