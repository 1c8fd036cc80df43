// The kit's own phone client against the real headless host: pairing, a
// session by each route the host can take now, pings, input, a large file
// and the goodbye.

#include "kit/base/SerialQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/Inbox.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <iostream>
#include <mutex>
#include <regex>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

struct HostAndPhone : ::testing::Test {
    TempFolder home;
    std::unique_ptr<ChildProcess> host;
    std::uint16_t port = 0;
    // The test holds the phone's queue too, so it is the test that ends it.
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("velmora.client");
    std::shared_ptr<VelClient> phone;
    // What the phone reports, from its queue, for the test thread.
    Inbox reports;
    std::optional<PairedHost> paired;

    void SetUp() override {
        host = std::make_unique<ChildProcess>(
            VELMORA_HOST_BINARY,
            std::vector<std::string>{"--headless", "--auto-approve", "--test-pattern", "--dry-run-input", "--port", "0",
                                     "--store", (home.path / "store").string(), "--relay", "127.0.0.1:9", "--name",
                                     "Test Desk"},
            privateHostEnvironment(home.path, {{"XDG_DOWNLOAD_DIR", (home.path / "Downloads").string()}}));
        const auto listening = listenerPort(*host);
        ASSERT_TRUE(listening);
        port = *listening;

        phone = VelClient::make({VelCrypto::newID(), "Test Phone"}, {queue, Connector::tcp(*queue)});
        phone->onState = [this](const ClientState& s) { reports.push("state " + describe(s)); };
        phone->onPaired = [this](const PairedHost& h) {
            paired = h;
            reports.push("paired " + h.hostName);
        };
        phone->onHostInfo = [this](const HostInfo& i) { reports.push("hostInfo " + i.hostName); };
        phone->onRoundTrip = [this](double ms) { reports.push("round trip " + std::to_string(ms)); };
        phone->onFileResult = [this](const FileResult& r) {
            reports.push("fileResult " + std::to_string(r.id) + (r.ok ? " ok " : " failed ") + r.detail);
        };
    }

    void TearDown() override {
        queue->sync([this] { phone.reset(); });
        if (!host) return;
        host->signal(SIGTERM);
        EXPECT_EQ(host->wait(10s), 0);
        if (HasFailure()) {
            for (const auto& line : host->linesSeen()) std::cout << "host: " << line << std::endl;
        }
    }

    NetworkEndpoint hostEndpoint() const { return NetworkEndpoint::hostPort("127.0.0.1", port); }

    static ClientInfo wishes() {
        ClientInfo info;
        info.deviceName = "Test Phone";
        info.viewportWidth = 1170;
        info.viewportHeight = 2532;
        info.appVersion = "e2e";
        return info;
    }

    // Pairs, checks that both sides showed the same code, and keeps the host.
    void pair() {
        phone->pair(hostEndpoint());
        const auto awaiting = reports.waitForPrefix("state awaitingApproval(");
        ASSERT_TRUE(awaiting);
        const auto code = awaiting->substr(std::string("state awaitingApproval(").size(), 6);
        const auto request = host->waitForLine("pairing request from 'Test Phone', code ", 10s);
        ASSERT_TRUE(request);
        EXPECT_TRUE(request->ends_with("code " + code)) << *request << " / " << code;
        ASSERT_TRUE(reports.waitForPrefix("state closed(paired)"));
        ASSERT_TRUE(paired);
        EXPECT_EQ(paired->hostName, "Test Desk");
        EXPECT_EQ(paired->secret.size(), 32u);
        EXPECT_TRUE(host->waitForLine("paired with 'Test Phone'", 5s));
    }

    // Connects by `route` and waits for the session, its host description
    // and a first round trip.
    void session(ClientRoute route, const std::string& connected, const std::string& hostSays) {
        const auto from = reports.size();
        phone->connect(*paired, std::move(route), wishes());
        ASSERT_TRUE(reports.waitForPrefix("state " + connected, from)) << connected;
        EXPECT_TRUE(reports.waitForPrefix("hostInfo Test Desk", from));
        EXPECT_TRUE(reports.waitForPrefix("round trip ", from));
        EXPECT_TRUE(host->waitForLine("session started with Test Phone via " + hostSays, 5s)) << hostSays;
    }

    void end(bool ended) {
        const auto from = reports.size();
        phone->disconnect(ended);
        ASSERT_TRUE(reports.waitForPrefix("state idle", from));
    }
};

TEST_F(HostAndPhone, pairsThenReconnectsByLanAndByInternet) {
    pair();
    session(ClientRoute::direct(hostEndpoint()), "connected(lan)", "lan");
    end(false);
    // The host takes a loopback peer for a local one; it shows the path
    // that the phone states, and the phone states its route.
    session(ClientRoute::internet(hostEndpoint()), "connected(internet)", "internet");
    end(true);
    EXPECT_TRUE(host->waitForLine("session with Test Phone ended on purpose", 5s));
}

TEST_F(HostAndPhone, holdsASessionWithPingsInputAndAFile) {
    pair();
    session(ClientRoute::direct(hostEndpoint()), "connected(lan)", "lan");

    // Input of every kind; the session carries on after it.
    phone->send(InputEvent::MoveBy{12, -3});
    phone->send(InputEvent::Button{MouseButton::left, true});
    phone->send(InputEvent::Button{MouseButton::left, false});
    phone->send(InputEvent::Scroll{0, -4, ScrollPhase::changed});
    phone->send(InputEvent::Key{0, true});
    phone->send(InputEvent::Key{0, false});
    phone->send(InputEvent::Text{"héllo"});
    phone->send(InputEvent::ReleaseAll{});
    auto from = reports.size();
    EXPECT_TRUE(reports.waitForPrefix("round trip ", from));
    EXPECT_TRUE(reports.waitForPrefix("round trip ", reports.size()));

    // 50 MB behind the session's other traffic.
    const auto path = home.path / "big.bin";
    {
        std::ofstream out(path, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int i = 0; i < 50; ++i) {
            for (std::size_t j = 0; j < block.size(); ++j) block[j] = static_cast<char>((i * 131 + j * 7) & 0xff);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    ASSERT_EQ(std::filesystem::file_size(path), 52'428'800u);
    from = reports.size();
    const auto started = std::chrono::steady_clock::now();
    phone->sendFile(
        path, "big.bin",
        [this](double progress) {
            if (progress >= 1.0) reports.push("file sent");
        },
        [this](std::optional<std::uint32_t> id) { reports.push(id ? "file " + std::to_string(*id) : "no file"); });
    ASSERT_TRUE(reports.waitForPrefix("file 1", from));
    ASSERT_TRUE(reports.waitForPrefix("file sent", from, 60s));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "[ figure ] 50 MiB file handed to the connection in " << seconds << " s ("
              << 50.0 / seconds << " MiB/s)" << std::endl;
    // This host has no file receiver yet: its dispatch drops the transfer,
    // so no answer comes, and the session goes on as before.
    from = reports.size();
    EXPECT_TRUE(reports.waitForPrefix("round trip ", from));
    EXPECT_FALSE(reports.waitForPrefix("fileResult ", 0, 2s));
    EXPECT_EQ(reports.countPrefix("state failed"), 0u);

    end(true);
    EXPECT_TRUE(host->waitForLine("session with Test Phone ended on purpose", 5s));
}

TEST_F(HostAndPhone, aPhoneThatIsNotPairedIsRefused) {
    PairedHost stranger(VelCrypto::newID(), "Test Desk", Bytes(32, 1), std::nullopt, std::nullopt, std::nullopt,
                        Date{});
    paired = stranger;
    const auto from = reports.size();
    phone->connect(stranger, ClientRoute::direct(hostEndpoint()), wishes());
    const auto failed = reports.waitForPrefix("state failed(", from);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(host->waitForLine("rejected unknown device Test Phone", 5s));
}

}  // namespace
