#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vel {

// chooseLocalIPv4 over this computer's interfaces (getifaddrs, sysfs for
// which of them are network cards); none when the list cannot be read.
// Reads the system on the caller's thread; cheap enough for any queue.
std::optional<std::string> localIPv4Address();

// The private IPv4 address this computer would send from to reach `toward`
// (a dotted IPv4 address): the system's route choice for a UDP socket
// connected there, which sends nothing. None when `toward` does not parse,
// there is no route, or the chosen address is not private.
std::optional<std::string> localAddress(std::string_view toward);

}  // namespace vel
