#include "platform/dbus/DbusBus.hpp"
#include "platform/system/SessionStart.hpp"
#include "tests/support/PrivateBuses.hpp"

#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

using namespace vel;
using namespace vel::testing;

namespace {

constexpr const char* logind = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
const std::string sessionPath = "/org/freedesktop/login1/session/c1";

// Asks logind over the bus, as the application does at launch.
std::optional<double> asked() { return secondsSinceSessionStart(*DbusBus::open(DbusBus::Kind::system)); }

// logind with a session c1 of this user that began `ago` seconds ago, not
// yet known as this process's session nor as the user's display.
void startLogind(PrivateBuses& buses, long ago) {
    ASSERT_TRUE(buses.startMock(true, logind, {"--template", "logind"}));
    const auto send = [&](std::string path, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {std::string("--dest=") + logind, std::move(path)});
        ASSERT_TRUE(buses.send(true, arguments));
    };
    send(logindPath, {"org.freedesktop.DBus.Mock.AddSession", "string:c1", "string:seat0",
                      "uint32:" + std::to_string(::getuid()), "string:tester", "boolean:true"});
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto began = (static_cast<std::uint64_t>(now.tv_sec) - static_cast<std::uint64_t>(ago)) * 1'000'000;
    send(sessionPath, {"org.freedesktop.DBus.Properties.Set", "string:org.freedesktop.login1.Session",
                       "string:Timestamp", "variant:uint64:" + std::to_string(began)});
}

void addMethod(PrivateBuses& buses, const std::string& path, const std::string& interface, const std::string& name,
               const std::string& in, const std::string& out, const std::string& code) {
    ASSERT_TRUE(buses.send(true, {std::string("--dest=") + logind, path, "org.freedesktop.DBus.Mock.AddMethod",
                                  "string:" + interface, "string:" + name, "string:" + in, "string:" + out,
                                  "string:" + code}));
}

}  // namespace

// The session of this process, else the user's display session; none when
// logind knows neither or is not there.
TEST(SessionStart, readsWhenThisUsersSessionBegan) {
    VELMORA_START_BUSES(buses);
    EXPECT_EQ(asked(), std::nullopt);

    startLogind(*buses, 1000);

    // The mock's own GetUser cannot build a path from its number.
    addMethod(*buses, logindPath, "org.freedesktop.login1.Manager", "GetUser", "u", "o",
              "ret = dbus.ObjectPath('/org/freedesktop/login1/user/%d' % args[0])");
    const auto userPath = "/org/freedesktop/login1/user/" + std::to_string(::getuid());
    addMethod(*buses, userPath, "org.freedesktop.login1.User", "ShowC1", "", "",
              "self.Set('org.freedesktop.login1.User', 'Display', ('c1', dbus.ObjectPath('" + sessionPath + "')))");
    EXPECT_EQ(asked(), std::nullopt);  // the user has no display session yet
    ASSERT_TRUE(buses->send(true, {std::string("--dest=") + logind, userPath, "org.freedesktop.login1.User.ShowC1"}));
    const auto viaDisplay = asked();
    ASSERT_TRUE(viaDisplay);
    EXPECT_GE(*viaDisplay, 1000);
    EXPECT_LT(*viaDisplay, 1300);

    buses->stopMocks();
    startLogind(*buses, 20);
    addMethod(*buses, logindPath, "org.freedesktop.login1.Manager", "GetSessionByPID", "u", "o",
              "ret = dbus.ObjectPath('" + sessionPath + "')");
    const auto viaProcess = asked();
    ASSERT_TRUE(viaProcess);
    EXPECT_GE(*viaProcess, 20);
    EXPECT_LT(*viaProcess, 320);
}
