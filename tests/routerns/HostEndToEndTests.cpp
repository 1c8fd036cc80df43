// The real headless host with --map-port in a namespace whose default route
// leads to a fake router, and the kit's own phone client: the phone learns
// the public address, and the forward is removed before the process ends.

#include "host/reach/NatPmpClient.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/routerns/RouterNamespace.hpp"
#include "tests/routerns/RouterPhone.hpp"
#include "tests/support/FakeRouters.hpp"
#include "tests/support/TempFolder.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <iostream>

namespace vel {
namespace {

using namespace std::chrono_literals;
using testing::FakeGatewayDevice;
using testing::FakeNatPmpRouter;

// Holds one host process and one phone for each test. A test first puts its fake router in place,
// since the host looks for one as it starts, then calls startHost, sessionHostInfo and quitHost in
// that order, and finally reads from the router's record what the host asked of it.
class MappedHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::routerNamespace()) GTEST_FAIL() << "run through tools/router-namespace";
        // A public address for the router, so that nothing blocks the mapping.
        ASSERT_EQ(testing::inRouter("ip addr add 20.30.40.2/24 dev wan0"), 0);
    }
    void TearDown() override {
        // Runs even when SetUp failed, so the host may not exist yet. Its output is printed only
        // for a failed test.
        phone.reset();
        if (host && HasFailure()) {
            for (const auto& line : host->linesSeen()) std::cout << "host: " << line << std::endl;
        }
        // The next test adds the same address again, and that would fail if it were still there.
        testing::inRouter("ip addr flush dev wan0");
    }

    void startHost() {
        host = std::make_unique<testing::ChildProcess>(
            VELMORA_HOST_BINARY,
            std::vector<std::string>{"--headless", "--map-port", "--auto-approve", "--test-pattern", "--dry-run-input",
                                     "--port", "0", "--store", (home.path / "store").string(), "--relay",
                                     "127.0.0.1:9", "--name", "Test Desk"},
            testing::privateHostEnvironment(home.path));
        // The host was given port 0 and so gets a free one; the number has to be learned from the
        // host itself.
        const auto listening = testing::listenerPort(*host);
        ASSERT_TRUE(listening);
        port = *listening;
    }

    // Pairs the kit's phone with the host and connects; the host description
    // the phone got.
    std::string sessionHostInfo() {
        phone = std::make_unique<testing::RouterPhone>();
        // Failures come back as text, so the caller's comparison prints which step went wrong.
        if (!phone->pairAndConnect(port)) return "not paired";
        return phone->reports.waitForPrefix("hostInfo ").value_or("no hostInfo");
    }

    void quitHost() {
        // Exit code 0 shows that the host handled the signal and ended by itself; a process killed
        // by SIGTERM would not report it.
        host->signal(SIGTERM);
        EXPECT_EQ(host->wait(15s), 0);
    }

    // Declared first and so destroyed last: the host's store lies in this folder.
    testing::TempFolder home;
    std::unique_ptr<testing::ChildProcess> host;
    std::uint16_t port = 0;
    std::unique_ptr<testing::RouterPhone> phone;
};

TEST_F(MappedHost, ThroughNatPmp) {
    // The router hands out another external port than the one asked for.
    FakeNatPmpRouter router(
        testing::socketInRouter([] { return testing::bindSocket(testing::routerAddress, 5351, SOCK_DGRAM); }),
        testing::routerAddress, [](const Bytes& request, std::size_t) -> std::vector<FakeNatPmpRouter::Reply> {
            // A two-byte request asks for the public address; anything longer is taken as a
            // mapping request.
            if (request.size() == 2) return {{FakeNatPmpRouter::addressReply(0, {20, 30, 40, 2})}};
            // Bytes 4 and 5 hold the internal port, high byte first: 0xC3 0x50 is 50000. Byte 11
            // is the lowest byte of the lifetime, enough to tell the two lifetimes used here
            // apart: 3600 is 0x0E10 and ends in 0x10, a removal ends in 0.
            const auto internal = static_cast<std::uint16_t>((request[4] << 8) | request[5]);
            return {{FakeNatPmpRouter::mappingReply(0, internal, 40001, request[11] ? 3600 : 0)}};
        });
    startHost();
    ASSERT_TRUE(host->waitForLine("reachable from the internet via NAT-PMP", 15000ms));
    // The phone must be told the port the router granted, 40001, not the one the host listens on.
    EXPECT_EQ(sessionHostInfo(), "hostInfo 20.30.40.2:40001 ready");

    quitHost();
    // Everything the router got came while the host still ran.
    const auto requests = router.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].bytes, NatPmpClient::mappingRequest(port, 3600));
    EXPECT_EQ(requests[2].bytes, NatPmpClient::addressRequest());
    // Lifetime 0 removes the mapping, and it must be the last thing the router heard.
    EXPECT_EQ(requests[3].bytes, NatPmpClient::mappingRequest(port, 0));
}

TEST_F(MappedHost, ThroughUPnPWhenNatPmpIsSilent) {
    const std::string service = "urn:schemas-upnp-org:service:WANIPConnection:1";
    auto ssdp = testing::socketInRouter([] {
        // Searches are sent to the multicast group, so the socket binds to the wildcard address
        // and joins the group on the router's interface; bound to the router's own address it
        // would not receive them.
        auto fd = testing::bindSocket("0.0.0.0", 1900, SOCK_DGRAM);
        ip_mreq group{};
        ::inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
        ::inet_pton(AF_INET, testing::routerAddress, &group.imr_interface);
        // A failed join returns an empty descriptor, which the ASSERT below turns into a test
        // failure.
        if (fd && ::setsockopt(fd.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) return UniqueFd();
        return fd;
    });
    auto http = testing::socketInRouter([] { return testing::bindSocket(testing::routerAddress, 0, SOCK_STREAM); });
    ASSERT_TRUE(ssdp && http);
    FakeGatewayDevice router(
        std::move(ssdp), std::move(http), testing::routerAddress,
        [](const std::string&) { return std::vector{FakeGatewayDevice::searchReply("{http}/rootDesc.xml")}; },
        [&](const FakeGatewayDevice::HttpExchange& e) -> FakeGatewayDevice::HttpResponse {
            if (e.method == "GET") return {200, FakeGatewayDevice::description(service, "/ctl")};
            if (e.soapAction() == "GetExternalIPAddress") {
                return {200, FakeGatewayDevice::soapResponse("GetExternalIPAddress", service,
                                                             {{"NewExternalIPAddress", "20.30.40.2"}})};
            }
            // Adding and deleting a mapping both end here: status 200 with an empty body is the
            // whole answer.
            return {200, ""};
        });
    startHost();
    ASSERT_TRUE(host->waitForLine("reachable from the internet via UPnP", 20000ms));
    // Here the external port equals the host's own, unlike in the NAT-PMP test.
    EXPECT_EQ(sessionHostInfo(), "hostInfo 20.30.40.2:" + std::to_string(port) + " ready");

    // Copied before the host quits, because quitting adds the deletion to the end of the same
    // record.
    const auto add = router.exchanges().back();
    EXPECT_EQ(add.soapAction(), "AddPortMapping");
    // The router must forward to the host's address inside the namespace.
    EXPECT_NE(add.body.find("<NewInternalClient>" + std::string(testing::hostAddress) + "</NewInternalClient>"),
              std::string::npos);
    quitHost();
    const auto last = router.exchanges().back();
    EXPECT_EQ(last.soapAction(), "DeletePortMapping");
    EXPECT_NE(last.body.find("<NewExternalPort>" + std::to_string(port) + "</NewExternalPort>"), std::string::npos);
}

}  // namespace
}  // namespace vel
