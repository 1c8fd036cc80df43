/*
 * Drains the events XCB holds for a connection and routes each by its response type to the error,
 * generic or plain handler, then reports a lost connection.
 */
#include "platform/x11/XcbEventDispatcher.hpp"

namespace vel {

void XcbEventDispatcher::dispatchPending(XcbConnection& connection) {
    while (XcbEvent event{xcb_poll_for_event(connection.get())}) {
        const std::uint8_t type = event->response_type & 0x7f;  // the top bit marks SendEvent
        // Type 0 marks an error, so the same block is read as one.
        if (type == 0) {
            if (errorHandler_) errorHandler_(*reinterpret_cast<const xcb_generic_error_t*>(event.get()));
            continue;
        }
        if (type == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
            // The extension opcode sits where core events keep their detail byte.
            const auto extension = reinterpret_cast<const std::uint8_t*>(event.get())[1];
            if (auto it = genericHandlers_.find({extension, generic->event_type}); it != genericHandlers_.end()) {
                it->second(*event);
            }
            continue;
        }
        if (auto it = handlers_.find(type); it != handlers_.end()) it->second(*event);
    }
    // The poll returns null both for an empty queue and for a broken connection; this check tells
    // them apart.
    connection.throwIfLost();
}

}  // namespace vel
