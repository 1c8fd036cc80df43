#pragma once

#include "kit/protocol/messages/ClientInfo.hpp"
#include "kit/protocol/messages/SessionEnums.hpp"

#include <memory>

namespace vel {

class FramedConnection;

// The events that cross the host's parts, announced on an EventBoard by the
// part that caused them, after its own share of the work.
namespace events {

// Something the host's description shows changed; a streaming phone hears
// the description again.
struct HostInfoChanged {};
// The picture's encoder changed: the description and the summary the user
// sees follow it.
struct EncoderChanged {};
// The displays were reshaped for the streaming phone: its picture starts
// again on them.
struct DisplaysReshaped {};
// The displays moved, or one came or went, while a phone streams.
struct DisplaysMoved {};
// The streaming phone's picture moved to another display.
struct DisplaySwitched {};
// The screen was unlocked while a phone streams.
struct ScreenUnlocked {};
// The phone was told the screen is locked (true) or no longer (false).
struct LockShownChanged {
    bool shown = false;
};
// The display server went away; every X-facing part ends its own watch.
struct DisplayServerLost {};
// The display server is back: every part reconnects its own back end.
struct DisplayServerBack {};
// Announced once every part has reconnected, on the main queue too: a
// streaming phone's picture, pointer and keyboard go on on the new server.
struct DisplayServerReady {};
// The picture wants the displays lit for `interval` seconds (0: now).
struct UserActivityAsked {
    double interval = 0;
};
// What the notices say may have changed; the phone hears the latest.
struct NoticeDue {};
// The lid closed with the displays dark (true) or that ended (false).
struct LidChanged {
    bool dark = false;
};
// A phone starts streaming with this request, before any part starts.
struct PhoneStarting {
    ClientInfo request;
};
// A widget asked to keep this computer awake (or not).
struct KeepAwakeAsked {
    bool on = false;
};
// A connection arrived through the relay or the listener.
struct ConnectionArrived {
    std::shared_ptr<FramedConnection> connection;
    PathKind path = PathKind::lan;
};
// The listener is open on its port.
struct ListenerReady {};

}  // namespace events
}  // namespace vel
