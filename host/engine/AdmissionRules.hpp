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
    none,          // not a byte yet
    partial,       // part of a hello
    pairing,       // a hello asking to pair, from the local network
    pairedDevice,  // a hello naming a phone this host has paired with
};

// One such connection, as admission weighs it.
struct UnfinishedConnection {
    std::string id;
    std::uint64_t order = 0;  // admission order: smaller is older
    HelloSeen hello = HelloSeen::none;
    double admittedAt = 0;             // seconds of uptime
    std::optional<double> helloAt;     // when its complete hello was accepted
};

// How the front door makes room while connections from anyone are still in
// their handshake. Strangers must not be able to lock a paired phone out,
// however they open, hold or reopen connections, and however slowly a busy
// host gets round to reading. So every connection is sheltered for as long
// as a real phone needs for its next step (its hello once connected, its
// first sealed record once its hello is answered), and nobody pushes it out
// then. Past its shelter it holds one of a few places only until someone
// new needs one: a newcomer takes the place of the connection that has shown
// least (nothing before part of a hello, before a pairing hello, before a
// hello naming a paired phone), the oldest of those first. A hello naming a
// paired phone proves nothing (anyone who saw the phone's identifier can
// send it), so it has its shelter and then competes like the rest.
//
// Every newcomer is let in. One closed at once would come straight back, as
// hostile peers do, and the host would spend its time accepting them while
// the phone waited behind them in the listen queue. So while everyone is in
// their shelter a newcomer waits beside them, up to a bound; beyond it the
// oldest makes room, whatever it has shown, and the newest (a phone that has
// just connected) lasts longest. Peers are not counted per address: many
// phones share one behind a router. A pure decision, used on the engine
// queue.
struct AdmissionRules {
    // Below this many unfinished connections a newcomer takes nobody's
    // place; from here on it takes the place of one past its shelter.
    static constexpr std::size_t unfinishedLimit = 16;
    // Unfinished connections open at once, sheltered ones included.
    static constexpr std::size_t mostUnfinished = 64;
    // A phone sends its hello as soon as it is connected: a moment, on any
    // network it can be used over.
    static constexpr double helloShelter = 0.5;
    // From its answered hello to its first sealed record: a round trip and
    // the phone's key agreement.
    static constexpr double recordShelter = 1;
    // Seconds from admission to a complete hello, and to a finished handshake.
    static constexpr double helloDeadline = 3;
    static constexpr double handshakeTimeout = 10;

    // Whether `connection` is still within the time its next step needs.
    static bool isSheltered(const UnfinishedConnection& connection, double now);
    // The connection a newcomer at `now` pushes out, if any, while
    // `unfinished` are open.
    static std::optional<std::string> makeRoom(const std::vector<UnfinishedConnection>& unfinished, double now);
};

}  // namespace vel
