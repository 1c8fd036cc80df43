#pragma once

#include "host/engine/EngineState.hpp"
#include "host/engine/session/EventBoard.hpp"
#include "host/engine/session/SessionFacts.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/protocol/messages/MessageType.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vel {

struct HostSession;

// What a host part may ask of the engine it belongs to, in place of one
// callback per question: the facts as they stand, the streaming phone, the
// log, the state the user interface shows, and the board where events that
// cross parts are announced. The engine has the one implementation; tests
// have a fake that records.
class EngineLink {
public:
    virtual ~EngineLink() = default;

    // Engine queue.
    virtual SessionFacts facts() const = 0;
    // The streaming phone; none while no phone streams.
    virtual HostSession* streaming() const = 0;
    // Sends to the streaming phone; false when none streams.
    virtual bool sendToStreaming(MessageType type, ByteSpan payload) = 0;
    // A line of a kind that a phone in a loop can cause as often as it
    // likes: rationed per kind.
    virtual void logLimited(std::string_view kind, const std::string& line) = 0;
    virtual EventBoard& events() = 0;

    // Any thread.
    virtual void log(const std::string& line) = 0;
    // Changes what the user interface shows, on the main queue.
    virtual void publish(std::function<void(EngineState&)> change) = 0;
    // What the user interface shows now.
    virtual EngineState shown() const = 0;
    // Sends to the phone that streams by the time the engine queue gets to
    // it, if any: for parts that live on another queue.
    virtual void sendLater(MessageType type, Bytes payload) = 0;

    // A hold on this link for a part to keep: a part's work can outlive the
    // engine on another queue, and what it asks then must find no engine,
    // not a link that was let go.
    virtual std::shared_ptr<EngineLink> keep() = 0;
};

}  // namespace vel
