/*
 * Checks which name machineName picks, with a mock of hostnamed on a private system bus in place
 * of the real service. Names are trimmed and blank ones count as missing; the last resort is what
 * gethostname answers, so that expected value is read at run time.
 */
#include "platform/dbus/DbusBus.hpp"
#include "platform/system/MachineName.hpp"
#include "tests/support/PrivateBuses.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>

using namespace vel;
using namespace vel::testing;

namespace {

constexpr const char* hostnamed = "org.freedesktop.hostname1";
constexpr const char* hostnamedPath = "/org/freedesktop/hostname1";

std::string kernelHostName() {
    // One byte is kept back and the buffer is zeroed, because gethostname may leave out the
    // closing null when it cuts a long name.
    char buffer[HOST_NAME_MAX + 1] = {};
    ::gethostname(buffer, sizeof buffer - 1);
    return buffer;
}

}  // namespace

TEST(MachineName, prefersThePrettyNameThenTheStaticOneThenTheKernels) {
    VELMORA_START_BUSES(buses);
    struct Case {
        const char* pretty;  // null: hostnamed is not running
        const char* hostname;
        std::string expected;
    };
    const Case cases[] = {
        {" Kitchen Computer \n", "kitchen", "Kitchen Computer"},
        {"", "kitchen", "kitchen"},
        {"  ", " ", kernelHostName()},
        {nullptr, nullptr, kernelHostName()},
    };
    for (const auto& c : cases) {
        // The mock of the former case has to go first, or the case without hostnamed could still
        // be answered by it.
        buses->stopMocks();
        if (c.pretty) {
            ASSERT_TRUE(buses->startMock(true, hostnamed, {hostnamed, hostnamedPath, hostnamed}));
            for (const auto& [property, value] : {std::pair{"PrettyHostname", c.pretty}, std::pair{"StaticHostname", c.hostname}}) {
                ASSERT_TRUE(buses->send(true, {std::string("--dest=") + hostnamed, hostnamedPath,
                                               "org.freedesktop.DBus.Mock.AddProperty", std::string("string:") + hostnamed,
                                               std::string("string:") + property, std::string("variant:string:") + value}));
            }
        }
        const auto system = DbusBus::open(DbusBus::Kind::system);
        EXPECT_EQ(machineName(*system), c.expected) << (c.pretty ? c.pretty : "no hostnamed");
    }
}
