#pragma once

#include "host/engine/session/EndReason.hpp"
#include "host/engine/session/PhoneLink.hpp"
#include "host/engine/session/SessionFacts.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/protocol/messages/MessageType.hpp"

#include <memory>
#include <vector>

namespace vel {

// One capability of a phone's streaming session: the picture, the sound,
// the clipboard, the spaces, … Made when the session starts and dropped
// when it ends, with the session that owns it; started and stopped in the
// order of the part list (stopped in reverse). A part meets the other
// parts only through the facts it reads. Engine queue only.
class SessionPart {
public:
    virtual ~SessionPart() = default;

    // The phone's messages this part answers while its phone streams.
    virtual std::vector<MessageType> handles() const { return {}; }

    // The phone streams from now on.
    virtual void start(const std::shared_ptr<PhoneLink>& phone, const SessionFacts& facts) {
        (void)phone;
        (void)facts;
    }
    // The phone sent new settings; `facts.request` holds them, `previous`
    // what it asked for before.
    virtual void update(const SessionFacts& facts, const std::optional<ClientInfo>& previous) {
        (void)facts;
        (void)previous;
    }
    // One message of a type from handles(); the payload is the part's to
    // keep, so a file's chunks reach the disk without a copy each.
    virtual void handle(MessageType type, Bytes payload) {
        (void)type;
        (void)payload;
    }
    // The session ends; nothing of it may stay on.
    virtual void stop(EndReason reason) { (void)reason; }
};

using SessionParts = std::vector<std::unique_ptr<SessionPart>>;

}  // namespace vel
