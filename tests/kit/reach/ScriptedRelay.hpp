#pragma once

// A relay played by the test: every connection the code under test opens
// is an in-memory link on a manual queue whose far end the test scripts
// (what arrives, in which pieces, and when), so silence, refusals and an
// "OK" sharing one write with a frame are exact and time is virtual.

#include "kit/base/ManualQueue.hpp"
#include "kit/protocol/transport/MemoryTransport.hpp"
#include "kit/reach/Connector.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vel::testing {

struct ScriptedRelay {
    struct Dialled {
        std::string host;
        std::uint16_t port = 0;
        bool framing = false;
        std::shared_ptr<MemoryPeer> peer;
        std::weak_ptr<FramedConnection> connection;

        std::string sentText() const { return std::string(textOf(peer->sent())); }
    };

    ManualQueue queue;
    std::vector<Dialled> dialled;
    // When set, new connections wait at their start until completeStart().
    bool holdStarts = false;

    Connector connector() {
        return Connector(queue, [this](const std::string& host, std::uint16_t port, bool framing) {
            auto [transport, peer] = MemoryTransport::make(queue);
            if (holdStarts) peer->holdStart();
            auto connection = FramedConnection::make(std::move(transport), queue, framing);
            dialled.push_back({host, port, framing, peer, connection});
            return connection;
        });
    }

    Dialled& last() { return dialled.back(); }
    void run() { queue.runUntilIdle(); }
    void say(Dialled& to, std::string_view bytes) {
        to.peer->deliver(bytes);
        run();
    }
};

// A frame as the wire carries it: big-endian length, then the payload.
inline std::string wireFrame(std::string_view payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                    static_cast<char>(n)};
    return out + std::string(payload);
}

}  // namespace vel::testing
