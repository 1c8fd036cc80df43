#pragma once

#include "kit/base/Bytes.hpp"

#include <cstddef>
#include <functional>
#include <span>
#include <system_error>

namespace vel {

// The byte stream under a FramedConnection: a TCP socket in production
// (TcpTransport), an in-memory link whose chunking a test scripts
// (MemoryTransport). A transport lives on its owner's queue: it is called
// only there and runs every handler there, never inline from the call that
// asked for it.
class Transport {
public:
    using StartHandler = std::function<void(std::error_code error)>;
    // `count` bytes were written at the front of the receive's span;
    // `isComplete` says the peer finished sending after them.
    using ReceiveHandler = std::function<void(std::size_t count, bool isComplete, std::error_code error)>;
    using SendHandler = std::function<void(std::error_code error)>;

    virtual ~Transport() = default;

    // Connects (or, for an accepted connection, confirms it) and reports
    // once: no error means ready.
    virtual void start(StartHandler handler) = 0;
    // One receive at a time, after a successful start: waits for at least
    // one byte and writes at most `into.size()` bytes into `into`. The span
    // stays the caller's to keep alive until the handler runs or the
    // transport is cancelled or destroyed.
    virtual void receive(std::span<std::uint8_t> into, ReceiveHandler handler) = 0;
    // Bytes leave in the order of the calls, also those queued before the
    // connection is ready; the handler runs once they were handed to the
    // network, or with the error that stopped them. The handler may be empty.
    virtual void send(Bytes bytes, SendHandler handler) = 0;
    // Ends the connection: bytes already queued still leave, then this side
    // finishes its stream. No handler runs afterwards and a pending
    // receive's span is not touched again once this returns.
    virtual void cancel() = 0;
    // After cancel(): runs `closed` once this end is done with the
    // connection, so a process may end without cutting anything off: what
    // was queued has left and the peer has finished too, or the wait for
    // that ran out. A transport that holds nothing after cancel() runs it
    // at once, inline; the owner hops onto its queue.
    virtual void whenClosed(std::function<void()> closed) { closed(); }
    // Ethernet, Wi-Fi and loopback are local links; point-to-point, tunnel
    // and mobile-broadband interfaces are not. True while there is no path.
    virtual bool isLocalLink() const = 0;
};

}  // namespace vel
