#pragma once

#include "kit/base/Queue.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vel {

class AsioQueue;

// Opens outgoing connections on one queue. The production connector dials
// TCP; tests hand in one that returns in-memory links, so the relay agent,
// the dialer and the phone client run unchanged in virtual time.
class Connector {
public:
    // A new connection to host:port on the connector's queue, not started.
    using Open = std::function<std::shared_ptr<FramedConnection>(const std::string& host, std::uint16_t port,
                                                                 bool framing)>;

    Connector(Queue& queue, Open open) : queue_(&queue), open_(std::move(open)) {}

    // TCP on the queue's io_context. Names under ".invalid" can never
    // resolve: their connections fail at once, without asking DNS.
    static Connector tcp(AsioQueue& queue);

    Queue& queue() const { return *queue_; }
    std::shared_ptr<FramedConnection> open(const std::string& host, std::uint16_t port, bool framing) const {
        return open_(host, port, framing);
    }

    // Port 0 names no listener: nothing can be dialled there.
    static bool isUsablePort(std::uint16_t port) { return port != 0; }

private:
    Queue* queue_;
    Open open_;
};

// True for the reserved top-level name "invalid" and every name under it,
// in any letter case, with or without the final dot: names that cannot exist.
bool isReservedInvalidName(std::string_view host);

}  // namespace vel
