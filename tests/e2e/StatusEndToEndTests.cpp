/*
 * Asks a headless host for its status and compares the answer with figures the test reads from the
 * same machine. A phone pairs once and then asks in two ways: through a command session that the
 * host ends itself, and inside a streaming session that stays open. Both answers go through the
 * same check, which allows some drift in figures that change between the two readings.
 */
#include "kit/mac/MacCommand.hpp"
#include "kit/mac/MacStatus.hpp"
#include "kit/mac/StatusRequest.hpp"
#include "kit/protocol/messages/PairingResult.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <csignal>
#include <fstream>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// Memory in use as /proc/meminfo says it now.
double memoryInUse() {
    std::ifstream in("/proc/meminfo");
    std::string name;
    double value = 0, total = 0, available = 0;
    // Reads a name and a number from each line. The units cancel in the ratio: a total of 16000000
    // with 12000000 available gives 0.25 in use.
    while (in >> name >> value) {
        if (name == "MemTotal:") total = value;
        if (name == "MemAvailable:") available = value;
        // Drops the rest of the line. Otherwise a trailing "kB" would be taken for the next name,
        // the number after it would fail to parse and the loop would stop early.
        in.ignore(1 << 16, '\n');
    }
    // Without a total the result is -1, which no fraction from 0 to 1 can match within the
    // tolerance used below.
    return total > 0 ? (total - available) / total : -1;
}

// Whether this machine has a battery of its own (not a mouse's).
bool hasSystemBattery() {
    std::error_code error;
    // With the error code passed in, a missing directory gives an empty loop, and so false,
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/power_supply", error)) {
        std::string type, scope;
        std::ifstream(entry.path() / "type") >> type;
        // A supply without a scope file leaves this empty and still counts as the machine's own.
        std::ifstream(entry.path() / "scope") >> scope;
        if (type == "Battery" && scope != "Device") return true;
    }
    return false;
}

// The where text tells in a failure message which of the two sessions gave the figures.
void expectThisComputer(const MacStatus& status, const std::filesystem::path& home, const char* where) {
    struct statvfs volume {};
    ASSERT_EQ(::statvfs(home.c_str(), &volume), 0);
    ASSERT_TRUE(status.storageTotal) << where;
    ASSERT_TRUE(status.storageFree) << where;
    // The size of the volume is fixed, so it must match exactly. Free space may move by 256 MB, as
    // other programs can write between the two readings.
    EXPECT_EQ(*status.storageTotal, static_cast<std::int64_t>(volume.f_blocks * volume.f_frsize)) << where;
    EXPECT_NEAR(static_cast<double>(*status.storageFree), static_cast<double>(volume.f_bavail * volume.f_frsize),
                256e6)
        << where;
    ASSERT_TRUE(status.memory) << where;
    EXPECT_NEAR(*status.memory, memoryInUse(), 0.1) << where;
    ASSERT_TRUE(status.cpu) << where;
    // Load has no steady reference to compare with, so only its range is checked.
    EXPECT_GE(*status.cpu, 0.0) << where;
    EXPECT_LE(*status.cpu, 1.0) << where;
    EXPECT_EQ(status.battery.has_value(), hasSystemBattery()) << where;
}

}  // namespace

TEST(StatusEndToEnd, widgetsGetThisComputersOwnFigures) {
    TempFolder home;
    ChildProcess host(VELMORA_HOST_BINARY,
                      {"--headless", "--auto-approve", "--test-pattern", "--port", "0", "--store",
                       (home.path / "store").string(), "--name", "Status Desk"},
                      privateHostEnvironment(home.path));
    const auto port = listenerPort(host);
    ASSERT_TRUE(port);

    SerialQueue phones("phones");
    const auto deviceID = VelCrypto::newID();
    Bytes secret;
    {
        auto pairing = TestPhone::dial(phones, *port, deviceID, "Status Phone");
        pairing->startPairing();
        ASSERT_TRUE(pairing->waitFor(MessageType::pairingResult));
        secret = pairing->lastJSON<PairingResult>(MessageType::pairingResult)->secret;
    }

    {
        auto widget = TestPhone::dial(phones, *port, deviceID, "Status Phone");
        widget->startSession(secret);
        widget->hello(SessionPurpose::command, MacCommand{MacCommand::Action::status});
        ASSERT_TRUE(widget->waitFor(MessageType::status));
        const auto status = widget->lastJSON<MacStatus>(MessageType::status);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->hostName, "Status Desk");
        expectThisComputer(*status, home.path, "command");
        // The host hangs up after answering a command, so the widget sends no bye of its own.
        ASSERT_TRUE(widget->waitForClose());
        EXPECT_EQ(widget->byeReason(), "Done");
    }

    auto phone = TestPhone::dial(phones, *port, deviceID, "Status Phone");
    phone->startSession(secret);
    phone->hello();
    ASSERT_TRUE(phone->waitFor(MessageType::hostInfo));
    phone->sendJSON(MessageType::status, StatusRequest{});
    ASSERT_TRUE(phone->waitFor(MessageType::status));
    const auto streamed = phone->lastJSON<MacStatus>(MessageType::status);
    ASSERT_TRUE(streamed);
    expectThisComputer(*streamed, home.path, "streaming");

    // The streaming phone has not said goodbye, so the host must also exit with 0 while a session
    // is open.
    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(10s), 0);
}
