#pragma once

// The kit's own phone client as the router tests use it: it pairs with the
// host on 127.0.0.1, connects, and writes what it sees into `reports`
// ("paired", "state …", "hostInfo <public address> <away>", "video" for the
// first picture).

#include "kit/base/SerialQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "tests/support/Inbox.hpp"

#include <memory>
#include <optional>

namespace vel::testing {

struct RouterPhone {
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("velmora.client");
    std::shared_ptr<VelClient> client;
    std::optional<PairedHost> paired;
    Inbox reports;

    ~RouterPhone() {
        queue->sync([this] { client.reset(); });
    }

    // Pairs and connects; false when no pairing came back.
    bool pairAndConnect(std::uint16_t port) {
        client = VelClient::make({VelCrypto::newID(), "Test Phone"}, {queue, Connector::tcp(*queue)});
        client->onPaired = [this](const PairedHost& h) {
            paired = h;
            reports.push("paired");
        };
        client->onState = [this](const ClientState& s) { reports.push("state " + describe(s)); };
        client->onHostInfo = [this](const HostInfo& i) {
            reports.push("hostInfo " + i.publicAddress.value_or("none") + " " + i.away.value_or("none"));
        };
        client->onVideoFrame = [this, seen = false](const VideoFrame&) mutable {
            if (!std::exchange(seen, true)) reports.push("video");
        };
        const auto endpoint = NetworkEndpoint::hostPort("127.0.0.1", port);
        client->pair(endpoint);
        if (!reports.waitFor("paired", std::chrono::seconds(30))) return false;
        ClientInfo wishes;
        wishes.deviceName = "Test Phone";
        wishes.viewportWidth = 1170;
        wishes.viewportHeight = 2532;
        wishes.appVersion = "e2e";
        client->connect(*paired, ClientRoute::direct(endpoint), wishes);
        return true;
    }
};

}  // namespace vel::testing
