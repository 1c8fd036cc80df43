#pragma once

#include "host/engine/AdmissionRules.hpp"
#include "host/engine/session/PhoneLink.hpp"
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
struct HostSession : PhoneLink, std::enable_shared_from_this<HostSession> {
    // A reply the phone can ask for again and again (a pong, a status) is
    // sent only while less than this waits unsent on its connection: a
    // phone that never reads must not make the host hold its answers.
    static constexpr std::int64_t replyBacklogLimit = 1'000'000;

    HostSession(std::string id, std::shared_ptr<SecureChannel> channel, PathKind path, double now,
                std::uint64_t order = 0)
        : id(std::move(id)), channel(std::move(channel)), order(order), admittedAt(now), lastHeard(now), path_(path) {}

    const std::string id;
    const std::shared_ptr<SecureChannel> channel;
    const std::uint64_t order;  // admission order, for the front door's choice
    const double admittedAt;    // seconds of uptime
    // What its hello showed and when, while the handshake runs, and the
    // phone's name from it, cut to length.
    HelloSeen hello = HelloSeen::none;
    std::optional<double> helloAt;
    std::string peerName;
    // The phone's latest request: set by a command or stream hello and
    // replaced by every settings message of the streaming session.
    std::optional<ClientInfo> info;
    double lastHeard;                // seconds of uptime of the last message on a session channel
    bool endedOnPurpose = false;     // the user ended it (bye "ended", or the Mac's Disconnect)
    bool leftApp = false;            // any other bye
    // The request this pairing channel raised, while the user may still see it.
    std::optional<std::string> pairingRequestID;
    TimerHandle helloTimer;
    TimerHandle handshakeTimer;

    // Whether another such reply may go out now.
    bool canReply() const { return channel->bytesInFlight() < replyBacklogLimit; }

    void send(MessageType type, ByteSpan payload) override { channel->sendOnQueue(type, payload); }
    std::int64_t bytesInFlight() const override { return channel->bytesInFlight(); }
    PathKind path() const override { return path_; }
    const std::optional<ClientInfo>& request() const override { return info; }
    void holdMessages(bool hold) override { channel->holdMessages(hold); }

private:
    const PathKind path_;
};

}  // namespace vel
