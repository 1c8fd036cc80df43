#pragma once

#include "platform/network/ConnectionListener.hpp"

namespace vel {

// A TCP listener on every interface, IPv6 and IPv4 alike (IPv4 only where
// the system has no IPv6). The queue must be an AsioQueue; accepted
// sockets live on its io_context. Throws NetworkError when no socket can be
// made and ListenerError for any other queue.
std::unique_ptr<ConnectionListener> makeTcpConnectionListener(Queue& queue, std::uint16_t port);

}  // namespace vel
