#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/protocol/messages/ClientInfo.hpp"
#include "kit/protocol/messages/MessageType.hpp"
#include "kit/protocol/messages/SessionEnums.hpp"

#include <cstdint>
#include <optional>

namespace vel {

// What a session part may do with its phone, as narrow as the parts need
// it: the engine's admitted connection is one, a recorder is another in
// tests. Engine queue only.
class PhoneLink {
public:
    virtual ~PhoneLink() = default;

    virtual void send(MessageType type, ByteSpan payload) = 0;
    // Bytes handed to the connection and not yet written to the socket.
    virtual std::int64_t bytesInFlight() const = 0;
    virtual PathKind path() const = 0;
    // The phone's latest request.
    virtual const std::optional<ClientInfo>& request() const = 0;
    // Stops (true) or resumes handing on what the phone sends; while held,
    // its connection stops reading once a largest frame waits in it, so
    // what the phone sends next waits in the network, not in the host.
    virtual void holdMessages(bool hold) = 0;
};

}  // namespace vel
