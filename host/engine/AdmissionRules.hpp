#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// What a connection that has not yet proved it holds the keys has shown of
// itself so far.
enum class HelloSeen {
    none,          // no complete hello yet
    pairing,       // a hello asking to pair, from the local network
    pairedDevice,  // a hello naming a phone this host has paired with
};

// One such connection, as admission weighs it.
struct UnfinishedConnection {
    std::string id;
    std::uint64_t order = 0;  // admission order: smaller is older
    HelloSeen hello = HelloSeen::none;
};

// Whom the front door lets in while connections from anyone are still in
// their handshake. Strangers must not be able to lock a paired phone out, so
// when the limit is reached a newcomer takes the place of the oldest
// connection that has not named a paired phone (silent ones before pairing
// ones); one that has is never pushed out, and has the whole handshake
// timeout. Peers are not counted per address: many phones share one behind
// a router. A pure decision, used on the engine queue.
struct AdmissionRules {
    static constexpr std::size_t unfinishedLimit = 16;
    // Seconds from admission to a complete hello, and to a finished handshake.
    static constexpr double helloDeadline = 3;
    static constexpr double handshakeTimeout = 10;

    struct Verdict {
        bool admit = false;
        std::optional<std::string> evict;  // closed first to make room

        bool operator==(const Verdict&) const = default;
    };

    // The verdict on a new connection while `unfinished` are open.
    static Verdict admit(const std::vector<UnfinishedConnection>& unfinished);
};

}  // namespace vel
