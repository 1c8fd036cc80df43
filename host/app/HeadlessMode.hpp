#pragma once

#include "host/engine/HostConfig.hpp"
#include "host/hooks/TestHooks.hpp"

namespace vel {

// The host without windows: the engine on the Asio main queue until SIGINT
// or SIGTERM, or until it cannot listen. Main thread; gives the exit status.
int runHeadless(const HostConfig& config, const TestHooks& hooks);

}  // namespace vel
