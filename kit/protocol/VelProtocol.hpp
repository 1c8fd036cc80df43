#pragma once

#include <cstdint>
#include <string_view>

namespace vel {

struct RelayEndpoint;

namespace VelProtocol {

constexpr std::int64_t version = 1;
constexpr std::string_view bonjourType = "_velmora._tcp";
constexpr std::uint16_t defaultHostPort = 7701;
constexpr std::uint16_t defaultRelayPort = 7700;
// The relay used when the user names none; a build setting, in lower case.
constexpr std::string_view defaultRelay = VELMORA_DEFAULT_RELAY;
constexpr std::int64_t maxFrameSize = 8 * 1024 * 1024;

// The default relay in any letter case, whatever the port.
bool isVelmoraRelay(const RelayEndpoint& endpoint);

}  // namespace VelProtocol

}  // namespace vel
