/*
 * Guards the opening and closing of X connections with one process-wide mutex; it is not
 * recursive, so a thread holding the lock must not call connectToX or disconnectFromX.
 */
#include "platform/x11/XConnectionLock.hpp"

namespace vel {

std::unique_lock<std::mutex> lockXConnections() {
    static std::mutex mutex;
    return std::unique_lock(mutex);
}

xcb_connection_t* connectToX(const char* display, int* screen) {
    const auto held = lockXConnections();
    return xcb_connect(display, screen);
}

void disconnectFromX(xcb_connection_t* connection) {
    if (!connection) return;
    const auto held = lockXConnections();
    xcb_disconnect(connection);
}

}  // namespace vel
