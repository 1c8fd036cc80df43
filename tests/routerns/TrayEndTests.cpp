// The tray application with --map-port on an X display of the test's own,
// a phone streaming from it, and the session ending under it: the X server
// goes away, or the session's end sends SIGHUP. Either way the host ends as
// when it is quit (the router's forward removed, the phone's session over)
// and never by a crash; a lost display says why and ends with status 1.

#include "host/reach/NatPmpClient.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/routerns/RouterNamespace.hpp"
#include "tests/routerns/RouterPhone.hpp"
#include "tests/support/FakeJournal.hpp"
#include "tests/support/FakeRouters.hpp"
#include "tests/support/PrivateBuses.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <iostream>

namespace vel {
namespace {

using namespace std::chrono_literals;
using testing::FakeNatPmpRouter;

struct SessionEnd {
    const char* name;
    bool killDisplay;  // else SIGHUP
    int status;
};

void PrintTo(const SessionEnd& end, std::ostream* out) { *out << end.name; }

class TrayEnd : public ::testing::TestWithParam<SessionEnd> {};

TEST_P(TrayEnd, StopsInOrderAndNeverCrashes) {
    if (!testing::routerNamespace()) GTEST_FAIL() << "run through tools/router-namespace";
    ASSERT_EQ(testing::inRouter("ip addr add 20.30.40.2/24 dev wan0"), 0);
    struct Flush {
        ~Flush() { testing::inRouter("ip addr flush dev wan0"); }
    } flush;
    VELMORA_START_XVFB(server, {1280, 800, false});
    VELMORA_START_BUSES(buses);
    std::string journalWhyNot;
    auto journal = testing::FakeJournal::start(&journalWhyNot);
    if (!journal) GTEST_FAIL() << "no journal of the test's own: " << journalWhyNot;
    FakeNatPmpRouter router(
        testing::socketInRouter([] { return testing::bindSocket(testing::routerAddress, 5351, SOCK_DGRAM); }),
        testing::routerAddress, FakeNatPmpRouter::answering({20, 30, 40, 2}));

    testing::TempFolder home;
    const auto port = testing::freePort();
    const auto [program, arguments] = journal->commandLine(
        VELMORA_HOST_BINARY, {"--map-port", "--auto-approve", "--launched-at-login", "--dry-run-input", "--port",
                              std::to_string(port), "--store", (home.path / "store").string(), "--relay",
                              "127.0.0.1:9", "--name", "Test Desk"});
    testing::ChildProcess host(program, arguments,
                               testing::privateDesktopEnvironment(home.path, server->display(), buses->sessionAddress()));
    testing::RouterPhone phone;
    const auto dumpLog = [&] {
        for (const auto& line : journal->messages()) std::cout << "host: " << line << std::endl;
        for (const auto& line : phone.reports.snapshot()) std::cout << "phone: " << line << std::endl;
        return "";
    };
    ASSERT_TRUE(journal->waitForMessage("reachable from the internet via NAT-PMP", 30s)) << dumpLog();

    // A phone pairs, connects and is streaming the screen.
    ASSERT_TRUE(phone.pairAndConnect(port)) << dumpLog();
    ASSERT_TRUE(phone.reports.waitFor("video", 30s)) << dumpLog();
    const auto before = phone.reports.size();

    const auto ended = SteadyClock::now();
    if (GetParam().killDisplay) {
        server->kill();
    } else {
        host.signal(SIGHUP);
    }
    const auto status = host.wait(20s);
    const auto took = SteadyClock::now() - ended;
    std::cout << GetParam().name << ": the host ended after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms" << std::endl;
    EXPECT_FALSE(host.terminatedBySignal) << "the host died of signal " << host.terminatedBySignal.value_or(0)
                                          << dumpLog();
    EXPECT_EQ(status, GetParam().status) << dumpLog();
    if (GetParam().killDisplay) {
        EXPECT_TRUE(journal->waitForMessage("The X display closed", 0ms)) << dumpLog();
    }
    // The forward was removed while the host still ran.
    const auto requests = router.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().bytes, NatPmpClient::mappingRequest(port, 0));
    // The phone's session ended with the host.
    EXPECT_TRUE(phone.reports.waitFor([&](const auto& seen) {
        return std::any_of(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end(), [](const auto& line) {
            return line.starts_with("state closed(") || line.starts_with("state failed(");
        });
    })) << dumpLog();
}

INSTANTIATE_TEST_SUITE_P(SessionEnds, TrayEnd,
                         ::testing::Values(SessionEnd{"the X server went away", true, 1},
                                           SessionEnd{"SIGHUP", false, 0}),
                         [](const auto& info) { return info.param.killDisplay ? "DisplayLost" : "Hangup"; });

}  // namespace
}  // namespace vel
