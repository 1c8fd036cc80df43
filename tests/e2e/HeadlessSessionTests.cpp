/*
 * Runs the host binary as a child process and plays a phone against it on two connections, one to
 * pair and one to hold a session. The secret handed out in pairing links the two: it is compared
 * with what the host stored, then used to start the session, so the steps depend on their order.
 * The host's printed lines are checked last, once it has exited.
 */
#include "kit/base/AtomicFile.hpp"
#include "kit/protocol/messages/HostInfo.hpp"
#include "kit/protocol/messages/PairingResult.hpp"
#include "kit/protocol/pairing/PairedDevice.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"
#include "tests/support/FileBytes.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <thread>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

// The headless host as a user starts it: a phone on the same machine pairs
// with it, comes back with its secret and holds a session.
TEST(HeadlessHost, pairsReconnectsAndHoldsASession) {
    TempFolder home;
    const auto store = home.path / "store";
    ChildProcess host(VELMORA_HOST_BINARY,
                      {"--headless", "--auto-approve", "--port", "0", "--store", store.string(), "--relay",
                       "127.0.0.1:9", "--name", "Test Desk"},
                      privateHostEnvironment(home.path));
    const auto listening = listenerPort(host);
    ASSERT_TRUE(listening);
    const auto port = *listening;

    SerialQueue phones("phones");
    const auto deviceID = VelCrypto::newID();
    // Declared outside the block because the secret is needed after the pairing phone goes out of
    // scope at the closing brace.
    PairingResult result;
    {
        auto pairing = TestPhone::dial(phones, port, deviceID, "E2E Phone");
        pairing->startPairing();
        ASSERT_TRUE(pairing->waitFor(MessageType::pairingResult));
        const auto answer = pairing->lastJSON<PairingResult>(MessageType::pairingResult);
        ASSERT_TRUE(answer);
        result = *answer;
    }
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.hostName, "Test Desk");
    EXPECT_EQ(result.secret.size(), 32u);
    EXPECT_EQ(result.relay, (RelayEndpoint{"127.0.0.1", 9}));
    // The host is still running here, so the pairing has to be on disk by the time the phone has
    // its result, not just at exit.
    const auto stored = fileBytes(store / "paired-devices.json");
    ASSERT_TRUE(stored);
    const auto devices = VelJSON::decode<std::vector<PairedDevice>>(*stored);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceID, deviceID);
    EXPECT_EQ(devices[0].secret, result.secret);

    auto phone = TestPhone::dial(phones, port, deviceID, "E2E Phone");
    phone->startSession(result.secret);
    phone->hello();
    ASSERT_TRUE(phone->waitFor(MessageType::hostInfo));
    const auto info = phone->lastJSON<HostInfo>(MessageType::hostInfo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->hostName, "Test Desk");
    EXPECT_EQ(info->relay, (RelayEndpoint{"127.0.0.1", 9}));
    EXPECT_EQ(info->fps, 60);

    // Held for a while, with pings answered all along.
    for (std::size_t i = 1; i <= 10; ++i) {
        std::this_thread::sleep_for(100ms);
        phone->send(MessageType::ping, bytesOf(std::to_string(i)));
        // The count covers the whole session: round 3 waits for the third pong, and its payload
        // "3" shows that it answers this ping and not an earlier one.
        ASSERT_TRUE(phone->waitFor(MessageType::pong, i));
        EXPECT_EQ(phone->last(MessageType::pong), bytesOf(std::to_string(i)));
    }
    EXPECT_FALSE(phone->isClosed());
    phone->sendJSON(MessageType::bye, ByeInfo{"ended"});
    ASSERT_TRUE(phone->waitForClose());
    EXPECT_EQ(phone->byeReason(), "bye");
    // Awaited before SIGTERM, so the session's end comes from the phone's bye and not from the
    // host stopping.
    EXPECT_TRUE(host.waitForLine("session with E2E Phone ended on purpose", 5s));

    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(10s), 0);
    const auto& lines = host.linesSeen();
    for (const auto& expected : {"[host] pairing request from 'E2E Phone', code ", "[host] paired with 'E2E Phone'",
                                 "[host] session started with E2E Phone via lan"}) {
        // Compared by prefix, since the pairing request line goes on with a code the test does not
        // know beforehand.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.starts_with(expected); }))
            << expected;
    }
}
