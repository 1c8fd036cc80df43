/*
 * Runs the host inside a private X server and private message buses, sends it requests from
 * scripted phones, and looks for the results both in the phone's messages and on the desktop
 * itself. One pairing yields a secret that the later connections reuse with the same device ID.
 * The mock login service and its session, then the window manager with its three desktops, must be
 * ready before the host starts. The host acts in its own process, so effects on the desktop are
 * polled for rather than read once. Locking comes last, after the streaming session has closed.
 */
#include "kit/mac/MacCommand.hpp"
#include "kit/mac/MacSpaces.hpp"
#include "kit/mac/MacStatus.hpp"
#include "kit/protocol/messages/PairingResult.hpp"
#include "platform/x11/XConnectionLock.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/PrivateBuses.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbDisplay.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

constexpr const char* logind = "org.freedesktop.login1";

// Tries the condition every 50 ms until the timeout, then once more, so a change during the last
// sleep still counts and even a zero timeout gives one try. The condition can run many times and
// must bear repetition.
bool eventually(const std::function<bool()>& done, std::chrono::seconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

// One CARDINAL of the root window, read the way any X client would.
std::optional<std::uint32_t> rootCardinal(const std::string& display, const char* name) {
    xcb_connection_t* c = vel::connectToX(display.c_str(), nullptr);
    std::optional<std::uint32_t> value;
    if (!xcb_connection_has_error(c)) {
        const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // The 1 asks for the atom only if it already exists. A name that no client has interned
        // yet comes back as XCB_ATOM_NONE, and the result stays empty instead of the atom being
        // created.
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(strlen(name)), name),
                                           nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            // Offset 0 and length 1 count in 32-bit units, so at most four bytes come back. A
            // property that is absent or not a CARDINAL has no value bytes and fails the length
            // check below.
            auto* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            if (reply && xcb_get_property_value_length(reply) >= 4) {
                value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            }
            // Replies from xcb belong to the caller, and free accepts the null that a failed
            // request leaves.
            free(reply);
        }
        free(atom);
    }
    vel::disconnectFromX(c);
    return value;
}

// Returns the reply as plain text for searching, or an empty string when the call fails.
std::string inhibitors(PrivateBuses& buses) {
    return buses
        .send(true, {std::string("--dest=") + logind, "/org/freedesktop/login1",
                     "org.freedesktop.login1.Manager.ListInhibitors"})
        .value_or("");
}

}  // namespace

// The host on a desktop of its own: openbox with three desktops, logind's
// stand-in as the system bus, its session named by XDG_SESSION_ID.
TEST(SessionDesktopEndToEnd, keepsAwakeShowsDesktopsAsSpacesFollowsTheFrontAppAndLocks) {
    VELMORA_START_BUSES(buses);
    // A missing window manager fails the test under CI but only skips it elsewhere.
    if (::access("/usr/bin/openbox", X_OK) != 0) {
        if (runsUnderCI()) FAIL() << "openbox is not installed";
        GTEST_SKIP() << "openbox is not installed";
    }
    ASSERT_TRUE(buses->startMock(true, logind, {"--template", "logind"}));
    const std::string sessionPath = "/org/freedesktop/login1/session/c1";
    // The session ID c1 must match both sessionPath and the XDG_SESSION_ID given to the host, and
    // the session belongs to the user running the test.
    ASSERT_TRUE(buses->send(true, {std::string("--dest=") + logind, "/org/freedesktop/login1",
                                   "org.freedesktop.DBus.Mock.AddSession", "string:c1", "string:seat0",
                                   "uint32:" + std::to_string(::getuid()), "string:tester", "boolean:true"}));
    // Locking sets the hint, as a desktop's locker would.
    ASSERT_TRUE(buses->send(true, {std::string("--dest=") + logind, sessionPath, "org.freedesktop.DBus.Mock.AddMethod",
                                   "string:org.freedesktop.login1.Session", "string:Lock", "string:", "string:",
                                   "string:self.Set('org.freedesktop.login1.Session', 'LockedHint', True)"}));

    TempFolder home;
    auto xvfb = XvfbDisplay::start("1024x768x24");
    ASSERT_TRUE(xvfb);
    const auto rc = home.path / "rc.xml";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before openbox reads it.
    std::ofstream(rc) << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                         "<desktops><number>3</number></desktops></openbox_config>\n";
    ChildProcess openbox("/usr/bin/openbox", {"--config-file", rc.string()},
                         {{"DISPLAY", xvfb->name()}, {"HOME", home.path.string()}});
    // The value 3 comes from the configuration just written. Seeing it on the root window shows
    // that openbox is running and has read that file, so the host will find all three desktops.
    ASSERT_TRUE(eventually([&] { return rootCardinal(xvfb->name(), "_NET_NUMBER_OF_DESKTOPS") == 3u; }));

    ChildProcess host(VELMORA_HOST_BINARY,
                      {"--headless", "--test-pattern", "--auto-approve", "--port", "0", "--store",
                       (home.path / "store").string(), "--name", "Desk"},
                      privateHostEnvironment(home.path, {{"DISPLAY", xvfb->name()},
                                                         {"DBUS_SYSTEM_BUS_ADDRESS", buses->systemAddress()},
                                                         {"DBUS_SESSION_BUS_ADDRESS", buses->sessionAddress()},
                                                         {"XDG_SESSION_ID", "c1"}}));
    const auto port = listenerPort(host);
    ASSERT_TRUE(port);

    SerialQueue phones("phones");
    const auto deviceID = VelCrypto::newID();
    Bytes secret;
    {
        // Only the secret outlives this scope; the sessions below dial anew.
        auto pairing = TestPhone::dial(phones, *port, deviceID, "Desk Phone");
        pairing->startPairing();
        ASSERT_TRUE(pairing->waitFor(MessageType::pairingResult));
        secret = pairing->lastJSON<PairingResult>(MessageType::pairingResult)->secret;
    }
    // Dials with the device ID used for pairing, because the secret was issued to that device. The
    // caller still has to send a hello, which sets the purpose of the session.
    const auto connect = [&] {
        auto phone = TestPhone::dial(phones, *port, deviceID, "Desk Phone");
        phone->startSession(secret);
        return phone;
    };

    // Keep-awake on: an idle inhibitor is held while it is on, and only then.
    {
        auto widget = connect();
        widget->hello(SessionPurpose::command, MacCommand{.action = MacCommand::Action::keepAwake, .on = true});
        ASSERT_TRUE(widget->waitFor(MessageType::status));
        EXPECT_TRUE(widget->lastJSON<MacStatus>(MessageType::status)->keepAwake);
    }
    // The widget has gone out of scope by now, so the inhibitor must outlast the connection that
    // asked for it. The quotes are part of the search, so "idle" has to be the whole value; a
    // combined "idle:sleep" would not match.
    EXPECT_TRUE(eventually([&] {
        const auto listed = inhibitors(*buses);
        return listed.find("\"idle\"") != std::string::npos && listed.find("Velmora Host") != std::string::npos;
    })) << inhibitors(*buses);
    {
        auto widget = connect();
        widget->hello(SessionPurpose::command, MacCommand{.action = MacCommand::Action::keepAwake, .on = false});
        ASSERT_TRUE(widget->waitFor(MessageType::status));
    }
    EXPECT_TRUE(eventually([&] { return inhibitors(*buses).find("\"idle\"") == std::string::npos; }))
        << inhibitors(*buses);

    // The desktops as spaces, and a move the phone asks for.
    {
        auto phone = connect();
        phone->hello();
        ASSERT_TRUE(phone->waitFor(MessageType::spaces));
        // Spaces count from 1 while the desktops on the root window count from 0. The session
        // starts on space 1, which is desktop 0, and the request for space 3 below must turn
        // _NET_CURRENT_DESKTOP into 2.
        EXPECT_EQ(phone->lastJSON<MacSpaces>(MessageType::spaces),
                  (MacSpaces{{{.id = 1, .desktop = 1}, {.id = 2, .desktop = 2}, {.id = 3, .desktop = 3}}, 1}));
        phone->send(MessageType::showSpace, bytesOf("3"));
        EXPECT_TRUE(eventually([&] { return rootCardinal(xvfb->name(), "_NET_CURRENT_DESKTOP") == 2u; }));
        // The last spaces message may still be the one from before the move, so this polls until a
        // newer one names space 3 as current.
        EXPECT_TRUE(eventually([&] {
            const auto spaces = phone->lastJSON<MacSpaces>(MessageType::spaces);
            return spaces && spaces->current == 3;
        })) << "the move is reported";

        // The window the user brings forward names the front app; without
        // a desktop entry to go by, its class does.
        X11TestClient client(xvfb->name());
        const auto window = client.showWindow(20, 20, 300, 200, 0x225588, false, "VelmoraProbe");
        // Activation is repeated on every try, so a request sent before openbox manages the window
        // does not settle the outcome.
        EXPECT_TRUE(eventually([&] {
            client.activate(window);
            return phone->lastJSON<FrontAppInfo>(MessageType::frontApp) == FrontAppInfo{"VelmoraProbe", "VelmoraProbe"};
        }));
        // Waiting for the close ends this session before the locker dials in.
        phone->sendJSON(MessageType::bye, ByeInfo{"ended"});
        ASSERT_TRUE(phone->waitForClose());
    }

    // A lock hello locks the session and hangs up once the lock is seen.
    {
        auto locker = connect();
        locker->hello(SessionPurpose::lock);
        ASSERT_TRUE(locker->waitForClose());
        EXPECT_EQ(locker->byeReason(), "Locked");
    }
    EXPECT_TRUE(host.waitForLine("screen locked", 5s));
    // Reads the property back from the bus. The mock sets it only in its Lock method, so a true
    // value shows that the host called Lock on this very session and did not merely report it.
    const auto hint = buses->send(true, {std::string("--dest=") + logind, sessionPath,
                                         "org.freedesktop.DBus.Properties.Get",
                                         "string:org.freedesktop.login1.Session", "string:LockedHint"});
    ASSERT_TRUE(hint);
    EXPECT_NE(hint->find("boolean true"), std::string::npos);

    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(10s), 0);
}
