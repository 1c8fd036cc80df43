#pragma once

#include <optional>
#include <string>

namespace vel {

// chooseLocalIPv4 over this computer's interfaces (getifaddrs, sysfs for
// which of them are network cards); none when the list cannot be read.
// Reads the system on the caller's thread; cheap enough for any queue.
std::optional<std::string> localIPv4Address();

}  // namespace vel
