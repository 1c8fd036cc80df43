#include "kit/protocol/messages/PairingResult.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"

#include <gtest/gtest.h>

#include <csignal>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

// The cover's whole timing in the real host, shown in its log only: a phone
// that streams covers, one that leaves the app is waited for, then the lock
// is asked for and, never reported, given up on.
TEST(CoverDryRun, aPhoneThatLeavesIsWaitedForThenTheCoverGivesUp) {
    TempFolder home;
    ChildProcess host(VELMORA_HOST_BINARY,
                      {"--headless", "--auto-approve", "--port", "0", "--store", (home.path / "store").string(),
                       "--relay", "127.0.0.1:9", "--test-pattern", "--dry-run-input", "--cover-dry-run",
                       "--cover-grace", "2"},
                      privateHostEnvironment(home.path));
    const auto port = listenerPort(host);
    ASSERT_TRUE(port);

    SerialQueue phones("phones");
    const auto deviceID = VelCrypto::newID();
    std::optional<PairingResult> paired;
    {
        auto pairing = TestPhone::dial(phones, *port, deviceID, "E2E Phone");
        pairing->startPairing();
        ASSERT_TRUE(pairing->waitFor(MessageType::pairingResult));
        paired = pairing->lastJSON<PairingResult>(MessageType::pairingResult);
    }
    ASSERT_TRUE(paired && paired->accepted);
    auto phone = TestPhone::dial(phones, *port, deviceID, "E2E Phone");
    phone->startSession(paired->secret);
    phone->hello();
    EXPECT_TRUE(host.waitForLine("[host] screen covered", 10s));

    phone->sendJSON(MessageType::bye, ByeInfo{"disconnected"});
    EXPECT_TRUE(host.waitForLine("[host] cover: locks in 2 s", 10s));
    EXPECT_TRUE(host.waitForLine("[host] iPhone didn't come back: locking this computer", 5s));
    EXPECT_TRUE(host.waitForLine("[host] couldn't lock this computer; uncovering it; screen uncovered", 10s));

    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(10s), 0);
}
