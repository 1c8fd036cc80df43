// The machine's displays as the display session follows its server.

#include "platform/dbus/DbusBus.hpp"
#include "platform/display/FakeDisplaySession.hpp"
#include "platform/power/MachineState.hpp"
#include "tests/support/RequireService.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/XvfbDisplay.hpp"

#include <gtest/gtest.h>

namespace vel::testing {
namespace {

// The displays are read on the session's current connection, and said to
// be unknown, not dark, while the session reaches no server, even with the
// server itself still there.
TEST(LinuxMachineState, readsTheLitDisplaysOnlyWhileTheSessionReachesTheServer) {
    auto xvfb = XvfbDisplay::start();
    VEL_REQUIRE_SERVICE(xvfb, "Xvfb did not start");
    const ScopedEnvironment noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus");
    auto session = std::make_shared<FakeDisplaySession>();
    auto machine = makeLinuxMachineState(DbusBus::open(DbusBus::Kind::system), session, xvfb->name());

    const auto lit = machine->awakeDisplays(std::nullopt);
    ASSERT_TRUE(lit);
    ASSERT_EQ(lit->size(), 1u);
    EXPECT_EQ(machine->awakeDisplays(lit->front()), std::vector<std::uint32_t>{});
    EXPECT_FALSE(machine->mainDisplayAsleep());

    session->lose();
    EXPECT_EQ(machine->awakeDisplays(std::nullopt), std::nullopt);
    EXPECT_FALSE(machine->mainDisplayAsleep());

    session->comeBack();
    EXPECT_EQ(machine->awakeDisplays(std::nullopt), lit);
}

}  // namespace
}  // namespace vel::testing
