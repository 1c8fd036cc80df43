#pragma once

#include "kit/base/Error.hpp"
#include "kit/base/Queue.hpp"
#include "kit/protocol/transport/Transport.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vel {

// A listening TCP port that hands over every connection it accepts. Lives on
// one queue: it is started there and calls every handler there. Destroying
// it stops listening; handlers are not called afterwards.
class ConnectionListener {
public:
    struct Handlers {
        // Listening, on the port it actually got (the system's choice for 0).
        std::function<void(std::uint16_t port)> ready;
        // Stopped for good: nothing more is accepted.
        std::function<void(const Error& error)> failed;
        // One accepted connection, not started, and its peer's address as
        // text (an IPv4 address mapped into IPv6 is given as plain IPv4).
        std::function<void(std::unique_ptr<Transport> transport, std::string remoteAddress)> connection;
    };

    virtual ~ConnectionListener() = default;
    // Once: binds and starts accepting; reports `ready` or `failed`.
    virtual void start(Handlers handlers) = 0;
};

// Makes a listener for `port` (0: any port) on `queue`; throws a vel::Error
// when none can be made there.
using ConnectionListenerFactory =
    std::function<std::unique_ptr<ConnectionListener>(Queue& queue, std::uint16_t port)>;

class ListenerError : public Error {
public:
    enum class Code { queueCannotRunSockets };
    static ListenerError queueCannotRunSockets() {
        return ListenerError(Code::queueCannotRunSockets, "this queue cannot run network sockets");
    }
    Code code;

private:
    ListenerError(Code code, const std::string& description) : Error(description), code(code) {}
};

}  // namespace vel
