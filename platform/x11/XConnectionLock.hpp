#pragma once

#include <xcb/xcb.h>

#include <mutex>

namespace vel {

// libXau keeps the authority file's name in one static buffer that it frees
// and allocates afresh on every call, and xcb_connect goes through it: two
// threads opening X connections at once can free that buffer twice or read
// a name half written. The host opens connections from several queues at a
// session's start (capture, cursor, pointer, injector, keyboard), so every X
// connection of the process is opened and closed under this one lock:
// through the two calls below, or, where a library opens one of its own
// (libpulse reads the display's PULSE_SERVER property when it makes a
// context), with the lock held around the call that opens it.
[[nodiscard]] std::unique_lock<std::mutex> lockXConnections();

// xcb_connect and xcb_disconnect under the lock; the same contracts.
xcb_connection_t* connectToX(const char* display, int* screen);
void disconnectFromX(xcb_connection_t* connection);

}  // namespace vel
