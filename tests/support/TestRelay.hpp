#pragma once

#include "kit/protocol/messages/RelayEndpoint.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vel::testing {

// A relay server for tests, listening on 127.0.0.1 on a port of the
// system's choosing, with a thread of its own. It registers rooms on
// "HOST", announces a "CLIENT" to the room's host with "INCOMING <id>",
// joins the two connections once the host's "ACCEPT <id>" arrives (both
// are answered "OK"), answers "STATUS" and "PROBE" (probing only loopback
// ports), and closes a connection that sends 1,024 bytes or more without
// a line end.
class TestRelay {
public:
    TestRelay();
    ~TestRelay();
    TestRelay(const TestRelay&) = delete;
    TestRelay& operator=(const TestRelay&) = delete;

    std::uint16_t port() const;
    RelayEndpoint endpoint() const { return {"127.0.0.1", port()}; }

    // Rooms with a registered host now.
    std::size_t roomCount() const;
    // Pairs of connections joined so far.
    std::size_t spliceCount() const;
    // Ends every host's control connection (the rooms go offline).
    void dropHosts();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace vel::testing
