#pragma once

#include "platform/network/PathMonitor.hpp"

#include <chrono>

namespace vel {

// The path monitor of this machine: a netlink route socket subscribed to
// link, address and route changes, on an Asio queue. A burst of changes is
// judged once, after it has been quiet for `quiet`. On a queue that cannot
// run sockets, or where the socket cannot be opened, it reports nothing.
std::unique_ptr<PathMonitor> makeNetlinkPathMonitor(Queue& queue,
                                                    std::chrono::milliseconds quiet = std::chrono::seconds(1));

}  // namespace vel
