#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vel {

// The IPv4 gateway of the default route, from the kernel's routing table
// as /proc/net/route prints it: the route to 00000000 that is up and goes
// through a gateway, the lowest metric winning. A default route straight
// through an interface (no gateway) gives none. Blocks briefly to read the
// file; any thread.
std::optional<std::string> defaultGateway(const std::filesystem::path& routeFile = "/proc/net/route");

// The same choice over the text of such a file.
std::optional<std::string> defaultGatewayIn(std::string_view routeTable);

}  // namespace vel
