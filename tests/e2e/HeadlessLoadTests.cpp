#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/protocol/pairing/PairingStore.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <iostream>
#include <regex>
#include <thread>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// The host ended the connection: its end (or a reset) is waiting to be read.
bool endedByHost(asio::ip::tcp::socket& socket, int waitMs) {
    pollfd ready{socket.native_handle(), POLLIN, 0};
    if (::poll(&ready, 1, waitMs) != 1) return false;
    std::uint8_t byte;
    return ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

}  // namespace

// Bursts of connections that never finish a handshake, next to idle ones
// that hold the admission slots: the paired phone's session goes on, and
// the host gives back its threads and does not grow from one round to the
// next.
TEST(HeadlessHostLoad, burstsOfUnfinishedConnectionsLeaveASessionAndNothingBehind) {
    TempFolder home;
    const auto deviceID = VelCrypto::newID();
    const auto secret = VelCrypto::newSecret();
    PairingStore(std::make_shared<FileSecretStore>(home.path / "store"))
        .upsert({deviceID, "Load Phone", secret, Date{std::chrono::seconds(1'700'000'000)}, std::nullopt});
    // Freed memory goes straight back to a sanitizer's allocator, so what
    // the host holds shows in its resident size.
    ChildProcess host(VELMORA_HOST_BINARY,
                      {"--headless", "--port", "0", "--store", (home.path / "store").string(),
                       "--relay", "127.0.0.1:9"},
                      privateHostEnvironment(home.path, {{"ASAN_OPTIONS", "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"}}));
    const auto listening = listenerPort(host);
    ASSERT_TRUE(listening);
    const auto port = *listening;

    SerialQueue phones("phones");
    auto phone = TestPhone::dial(phones, port, deviceID, "Load Phone");
    phone->startSession(secret);
    phone->hello();
    ASSERT_TRUE(phone->waitFor(MessageType::hostInfo));

    // The phone pings all along; every ping must be answered.
    std::atomic<bool> pinging{true};
    std::atomic<std::size_t> sent{0};
    std::thread pinger([&] {
        while (pinging) {
            phone->send(MessageType::ping, bytesOf(std::to_string(sent.load())));
            ++sent;
            std::this_thread::sleep_for(20ms);
        }
    });

    std::this_thread::sleep_for(1s);
    const auto idle = usageOf(host.pid());
    std::vector<ProcessUsage> after, during;
    asio::io_context context;
    const asio::ip::tcp::endpoint target(asio::ip::make_address("127.0.0.1"), port);
    for (int round = 0; round < 2; ++round) {
        std::vector<asio::ip::tcp::socket> held;
        for (int i = 0; i < 15; ++i) {
            held.emplace_back(context).connect(target);
        }
        std::vector<asio::ip::tcp::socket> burst;
        for (int i = 0; i < 200; ++i) {
            burst.emplace_back(context).connect(target);
        }
        burst.clear();
        std::this_thread::sleep_for(200ms);
        during.push_back(usageOf(host.pid()));
        // The idle ones make room for the burst, or are closed 3 s after
        // admission for want of a hello.
        for (auto& socket : held) EXPECT_TRUE(endedByHost(socket, 15'000)) << "round " << round;
        held.clear();
        // Settled once the host holds no more descriptors or threads than
        // before; none of the burst outlives the 10 s handshake timeout.
        auto settled = usageOf(host.pid());
        for (const auto end = std::chrono::steady_clock::now() + 12s;
             (settled.descriptors != idle.descriptors || settled.threads != idle.threads) &&
             std::chrono::steady_clock::now() < end;
             settled = usageOf(host.pid())) {
            std::this_thread::sleep_for(50ms);
        }
        after.push_back(settled);
    }
    pinging = false;
    pinger.join();
    EXPECT_TRUE(phone->waitFor(MessageType::pong, sent.load()));
    EXPECT_FALSE(phone->isClosed());

    std::cout << "load: idle " << idle.rssKiB << " KiB, " << idle.threads << " threads, " << idle.descriptors
              << " descriptors; during the bursts " << during[0].rssKiB << " and " << during[1].rssKiB
              << " KiB; after round 1 " << after[0].rssKiB << " KiB, " << after[0].threads << " threads, "
              << after[0].descriptors << " descriptors; after round 2 " << after[1].rssKiB << " KiB, "
              << after[1].threads << " threads, " << after[1].descriptors << " descriptors; " << sent.load()
              << " pings answered\n";
    EXPECT_EQ(after[0].threads, idle.threads);
    EXPECT_EQ(after[1].threads, idle.threads);
    EXPECT_EQ(after[0].descriptors, idle.descriptors);
    EXPECT_EQ(after[1].descriptors, idle.descriptors);
    // A second round reuses what the first one left; nothing piles up per connection.
    EXPECT_LE(after[1].rssKiB, after[0].rssKiB + 1024);

    phone.reset();
    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(10s), 0);
}
