#pragma once

#include "platform/network/ConnectionListener.hpp"

#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace vel::testing {

// A listener whose connections the test hands in, each with the peer
// address it claims.
class FakeListener final : public ConnectionListener {
public:
    struct Port {
        std::uint16_t number = 7701;
        std::optional<std::uint16_t> requested;  // the port the engine asked for
        std::optional<std::error_code> failWith;  // reported instead of ready
        Handlers handlers;
    };

    FakeListener(Queue& queue, std::shared_ptr<Port> port) : queue_(queue), port_(std::move(port)) {}
    ~FakeListener() override { port_->handlers = {}; }

    void start(Handlers handlers) override {
        port_->handlers = std::move(handlers);
        queue_.async([port = port_] {
            if (port->failWith) {
                if (auto failed = port->handlers.failed) failed(NetworkError(*port->failWith));
            } else if (auto ready = port->handlers.ready) {
                ready(port->number);
            }
        });
    }

private:
    Queue& queue_;
    std::shared_ptr<Port> port_;
};

}  // namespace vel::testing
