#pragma once

#include <cstdint>
#include <string>

namespace vel {

// Where a host listens: a name or an address, and a port. The phone app
// gets these from the host browser, a paired host's record or the user.
struct HostAddress {
    std::string host;
    std::uint16_t port = 0;

    bool operator==(const HostAddress&) const = default;
};

}  // namespace vel
