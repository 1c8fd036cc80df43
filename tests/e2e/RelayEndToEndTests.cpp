// A phone away from home: the real headless host registers its room at a
// relay on loopback, and the kit's phone client, paired on the LAN, reaches
// it only through that relay.

#include "kit/base/SerialQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/Inbox.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestRelay.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// Owns a phone client and turns its callbacks into lines in one Inbox, so a test waits for events
// by their prefix. The queue is declared before the client because the constructor builds the
// client on it. The callbacks capture this, so an object must stay where it was built.
struct RelayedPhone {
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("velmora.client");
    std::shared_ptr<VelClient> client;
    Inbox reports;
    std::optional<PairedHost> paired;

    explicit RelayedPhone(std::string deviceID = VelCrypto::newID()) {
        client = VelClient::make({std::move(deviceID), "Test Phone"}, {queue, Connector::tcp(*queue)});
        client->onState = [this](const ClientState& s) { reports.push("state " + describe(s)); };
        client->onPaired = [this](const PairedHost& h) { paired = h; };
        client->onHostInfo = [this](const HostInfo& i) {
            reports.push("hostInfo relay " + (i.relay ? i.relay->description() : std::string("none")) + " away " +
                         i.away.value_or("none"));
        };
        client->onRoundTrip = [this](double) { reports.push("round trip"); };
    }
    // Releases the client on its own queue while reports and paired still exist, since the
    // callbacks write to both.
    ~RelayedPhone() {
        queue->sync([this] { client.reset(); });
    }

    static ClientInfo wishes() {
        ClientInfo info;
        info.deviceName = "Test Phone";
        info.viewportWidth = 1170;
        info.viewportHeight = 2532;
        info.appVersion = "e2e";
        return info;
    }
};

TEST(RelayEndToEnd, aPhoneAwayFromHomeReachesTheHostOnlyThroughItsRelay) {
    TestRelay relay;
    TempFolder home;
    ChildProcess host(VELMORA_HOST_BINARY,
                      {"--headless", "--auto-approve", "--test-pattern", "--dry-run-input", "--port", "0", "--store",
                       (home.path / "store").string(), "--relay", relay.endpoint().description(), "--name",
                       "Test Desk"},
                      privateHostEnvironment(home.path));
    // Port 0 leaves the choice of port to the system, so the real number has to come from the
    // running host.
    const auto port = listenerPort(host);
    ASSERT_TRUE(port);
    ASSERT_TRUE(host.waitForLine("relay: online", 10s));
    EXPECT_EQ(relay.roomCount(), 1u);

    RelayedPhone phone;
    // Pairing goes straight to the host's loopback port. The PairedHost it yields is the record
    // that the relayed connections below present.
    phone.client->pair(NetworkEndpoint::hostPort("127.0.0.1", *port));
    ASSERT_TRUE(phone.reports.waitForPrefix("state closed(paired)"));
    ASSERT_TRUE(phone.paired);

    // One full session through the relay. The inbox size taken first makes the waits skip reports
    // of an earlier run, and the splice count must rise by exactly one: if it stands at 1
    // beforehand, it must be 2 afterwards. Waiting for idle at the end keeps the next connect from
    // overlapping this session. A failed ASSERT leaves the lambda only, not the test.
    const auto relayedSession = [&] {
        const auto from = phone.reports.size();
        const auto splices = relay.spliceCount();
        phone.client->connect(*phone.paired, ClientRoute::relay(relay.endpoint()), RelayedPhone::wishes());
        ASSERT_TRUE(phone.reports.waitForPrefix("state connected(relay)", from));
        EXPECT_TRUE(phone.reports.waitForPrefix("hostInfo relay " + relay.endpoint().description() + " away ready", from));
        EXPECT_TRUE(phone.reports.waitForPrefix("round trip", from));
        EXPECT_TRUE(host.waitForLine("session started with Test Phone via relay", 5s));
        EXPECT_EQ(relay.spliceCount(), splices + 1);
        phone.client->disconnect(true);
        ASSERT_TRUE(phone.reports.waitForPrefix("state idle", from));
    };
    relayedSession();

    // The relay loses its hosts: ours registers again after its back-off.
    relay.dropHosts();
    // Waiting for the retry line before the online line shows that the host noticed the loss and
    // then came back.
    ASSERT_TRUE(host.waitForLine("relay: retrying(", 10s));
    ASSERT_TRUE(host.waitForLine("relay: online", 10s));
    relayedSession();

    // A phone the host never paired gets through the relay and no further.
    RelayedPhone stranger;
    // Everything but the secret is copied from the real pairing, so the route is right. The
    // stranger also has a freshly made device ID, and it is this that the host reports as unknown.
    PairedHost unknown = *phone.paired;
    unknown.secret = Bytes(32, 1);
    const auto from = stranger.reports.size();
    stranger.client->connect(unknown, ClientRoute::relay(relay.endpoint()), RelayedPhone::wishes());
    EXPECT_TRUE(stranger.reports.waitForPrefix("state failed(", from));
    EXPECT_TRUE(host.waitForLine("rejected unknown device Test Phone", 5s));

    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(10s), 0);
    // A failed ASSERT in the test body has already returned, so this print serves failed EXPECTs
    // and failures inside relayedSession.
    if (::testing::Test::HasFailure()) {
        for (const auto& line : host.linesSeen()) std::cout << "host: " << line << std::endl;
    }
}

}  // namespace
