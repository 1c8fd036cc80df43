// velclient against the real headless host: its goodbye reaches the host
// every time, and what it says when the host does not know the phone or
// quits, or the phone cannot keep a pairing.

#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iostream>

using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

struct HostForVelclient {
    TempFolder home;
    std::unique_ptr<ChildProcess> host;
    std::string address;

    // Without approving on its own, a headless host leaves every pairing
    // request waiting.
    void start(const std::string& store = "store", bool autoApprove = true) {
        std::vector<std::string> arguments{"--headless", "--test-pattern", "--dry-run-input", "--port", "0",
                                           "--store", (home.path / store).string(), "--relay", "127.0.0.1:9"};
        if (autoApprove) arguments.push_back("--auto-approve");
        host = std::make_unique<ChildProcess>(VELMORA_HOST_BINARY, arguments, privateHostEnvironment(home.path));
        const auto port = listenerPort(*host);
        ASSERT_TRUE(port);
        address = "127.0.0.1:" + std::to_string(*port);
    }

    std::vector<std::string> velclient(const std::string& phone, std::vector<std::string> rest) const {
        std::vector<std::string> all{"--store", (home.path / phone).string()};
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }

    void pair(const std::string& phone) {
        ChildProcess pairing(VELCLIENT_BINARY, velclient(phone, {"pair", address}));
        EXPECT_TRUE(pairing.waitForLine("paired with", 20s));
        EXPECT_EQ(pairing.wait(10s), 0);
    }
};

void show(const std::string& who, const ChildProcess& process) {
    for (const auto& line : process.linesSeen()) std::cout << who << ": " << line << std::endl;
}

}  // namespace

// The goodbye leaves before velclient does, whether its time is up or the
// user presses Ctrl+C: the host counts each end as the user's own.
TEST(VelclientEndToEnd, theGoodbyeReachesTheHostEveryTime) {
    HostForVelclient f;
    f.start();
    f.pair("phone");
    // A script of nothing: velclient leaves by itself a second after the
    // host has introduced itself.
    const auto nothing = f.home.path / "nothing.txt";
    std::ofstream(nothing) << "# no touches\n";
    for (int run = 0; run < 6; ++run) {
        const bool interrupted = run % 2 == 1;
        ChildProcess connect(VELCLIENT_BINARY,
                             f.velclient("phone", interrupted ? std::vector<std::string>{"connect", "--lan", f.address}
                                                              : std::vector<std::string>{"connect", "--lan", f.address,
                                                                                         "--script", nothing.string()}));
        ASSERT_TRUE(connect.waitForLine("connected on the local network", 20s)) << run;
        if (interrupted) connect.signal(SIGINT);
        EXPECT_TRUE(connect.waitForLine("left the session", 20s)) << run;
        EXPECT_EQ(connect.wait(20s), 0) << run;
        // The user's end, not a dropped connection (which reads "ended:").
        const auto ended = f.host->waitForLine("session with velclient ended", 10s);
        ASSERT_TRUE(ended) << run;
        EXPECT_TRUE(ended->starts_with("[host] session with velclient ended on purpose")) << run << ": " << *ended;
        if (HasFailure()) show("velclient", connect);
    }
    f.host->signal(SIGTERM);
    EXPECT_EQ(f.host->wait(10s), 0);
}

TEST(VelclientEndToEnd, saysWhenTheHostDoesNotKnowThePhoneAndWhenItQuits) {
    HostForVelclient f;
    f.start();
    f.pair("phone");
    f.host->signal(SIGTERM);
    EXPECT_EQ(f.host->wait(10s), 0);

    // Another host, whose store never saw this phone.
    f.start("other-store");
    {
        ChildProcess stranger(VELCLIENT_BINARY, f.velclient("phone", {"connect", "--lan", f.address}));
        const auto said = stranger.waitForLine("the host refused this phone", 20s);
        ASSERT_TRUE(said);
        EXPECT_EQ(*said, "the host refused this phone: they are not paired (any more); pair again with: velclient "
                         "--store " + (f.home.path / "phone").string() + " pair HOST");
        EXPECT_EQ(stranger.wait(10s), 1);
    }

    // The host that knows it, quitting in the middle of the session.
    f.host->signal(SIGTERM);
    EXPECT_EQ(f.host->wait(10s), 0);
    f.start();
    ChildProcess session(VELCLIENT_BINARY, f.velclient("phone", {"connect", "--lan", f.address}));
    ASSERT_TRUE(session.waitForLine("connected on the local network", 20s));
    f.host->signal(SIGTERM);
    EXPECT_TRUE(session.waitForLine("the host ended the session", 20s));
    EXPECT_EQ(session.wait(10s), 0);
    EXPECT_EQ(f.host->wait(10s), 0);
    for (const auto& line : session.linesSeen()) {
        EXPECT_EQ(line.find("[host]"), std::string::npos) << line;
        EXPECT_EQ(line.find("Mac"), std::string::npos) << line;
    }
    if (HasFailure()) show("velclient", session);
}

// A pairing the host declines says so, never that the host was out of reach:
// a phone's second request takes the place of its first, which the host
// declines.
TEST(VelclientEndToEnd, aDeclinedPairingSaysSo) {
    HostForVelclient f;
    f.start("store", false);
    ChildProcess first(VELCLIENT_BINARY, f.velclient("phone", {"pair", f.address}));
    ASSERT_TRUE(first.waitForLine("pairing code", 20s));
    ChildProcess second(VELCLIENT_BINARY, f.velclient("phone", {"pair", f.address}));
    ASSERT_TRUE(second.waitForLine("pairing code", 20s));
    const auto said = first.waitForLine("declined", 20s);
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "not paired: Pairing was declined on the computer");
    EXPECT_EQ(first.wait(10s), 1);
    if (HasFailure()) show("velclient", first);

    second.signal(SIGINT);
    EXPECT_TRUE(second.waitForLine("stopped pairing", 20s));
    EXPECT_EQ(second.wait(10s), 0);
    f.host->signal(SIGTERM);
    EXPECT_EQ(f.host->wait(10s), 0);
}

// The host pairs, but the phone's store refuses what it gave: velclient ends
// with that failure alone, never with the words of a pairing that holds.
TEST(VelclientEndToEnd, aPairingThePhoneCannotKeepEndsWithThatAlone) {
    HostForVelclient f;
    f.start();
    // A folder where the phone keeps its paired hosts: the store leaves it
    // alone and refuses to write the pairing.
    std::filesystem::create_directories(f.home.path / "phone" / "paired-hosts.json");
    ChildProcess pairing(VELCLIENT_BINARY, f.velclient("phone", {"pair", f.address}));
    const auto lines = pairing.drain(60s);
    EXPECT_EQ(pairing.wait(10s), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("couldn't keep the pairing: The stored \"paired-hosts\" is left as it is"))
        << lines.back();
    for (const auto& line : lines) EXPECT_FALSE(line.starts_with("paired")) << line;
    if (HasFailure()) show("velclient", pairing);
    f.host->signal(SIGTERM);
    EXPECT_EQ(f.host->wait(10s), 0);
}
