#pragma once

#include "platform/x11/XcbConnection.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace vel {

// Hands each event of one connection to the handler registered for its kind:
// core and extension events by response type (an extension's first event
// plus the event's number), generic events by extension opcode and event
// type, and errors of unchecked requests to one error handler. Events nobody
// asked for are dropped. Lives on its connection's thread.
class XcbEventDispatcher {
public:
    using Handler = std::function<void(const xcb_generic_event_t& event)>;

    void on(std::uint8_t responseType, Handler handler) { handlers_[responseType] = std::move(handler); }
    void onGeneric(std::uint8_t extensionOpcode, std::uint16_t eventType, Handler handler) {
        genericHandlers_[{extensionOpcode, eventType}] = std::move(handler);
    }
    void onError(std::function<void(const xcb_generic_error_t& error)> handler) { errorHandler_ = std::move(handler); }

    // Dispatches every event the connection holds now, including those XCB
    // read while waiting for a reply (they never make the socket readable
    // again, so owners call this after their own requests too). Throws
    // X11Error::connectionLost once the connection is gone; the events
    // before the loss are dispatched first.
    void dispatchPending(XcbConnection& connection);

private:
    std::map<std::uint8_t, Handler> handlers_;
    std::map<std::pair<std::uint8_t, std::uint16_t>, Handler> genericHandlers_;
    std::function<void(const xcb_generic_error_t&)> errorHandler_;
};

}  // namespace vel
