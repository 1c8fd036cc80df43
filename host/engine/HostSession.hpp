#pragma once

#include "kit/base/Queue.hpp"
#include "kit/protocol/messages/ClientInfo.hpp"
#include "kit/protocol/messages/SessionEnums.hpp"
#include "kit/protocol/secure/SecureChannel.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vel {

// One admitted phone connection, from admission until its channel closes.
// Owned by the engine's session table (and, while it streams, also as the
// streaming session); touched only on the engine queue.
struct HostSession : std::enable_shared_from_this<HostSession> {
    HostSession(std::string id, std::shared_ptr<SecureChannel> channel, PathKind path, double now)
        : id(std::move(id)), channel(std::move(channel)), path(path), lastHeard(now) {}

    const std::string id;
    const std::shared_ptr<SecureChannel> channel;
    const PathKind path;
    // The phone's latest request: set by a command or stream hello and
    // replaced by every settings message of the streaming session.
    std::optional<ClientInfo> info;
    bool waitingForKeyframe = true;
    double lastKeyframeRequest = 0;  // seconds of uptime
    double lastHeard;                // seconds of uptime of the last message on a session channel
    bool endedOnPurpose = false;     // the user ended it (bye "ended", or the Mac's Disconnect)
    bool leftApp = false;            // any other bye
    // The request this pairing channel raised, while the user may still see it.
    std::optional<std::string> pairingRequestID;
    TimerHandle handshakeTimer;
};

}  // namespace vel
