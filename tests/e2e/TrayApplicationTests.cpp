/*
 * Drives the tray application from outside, with synthetic clicks, key presses and D-Bus calls,
 * and judges it by the windows on the display, the answers a test phone gets, its terminal output
 * and its exit status. A macro first sets up a private X server and session bus; the host must
 * start after it, because its environment is built from the exported DISPLAY and bus address.
 * Windows and messages arrive in their own time, so each step polls for its effect before the next
 * one acts. Every test ends with SIGTERM and expects status 0.
 */
#include "kit/protocol/messages/PairingResult.hpp"
#include "tests/e2e/TrayDesktop.hpp"
#include "tests/support/ExecPlan.hpp"
#include "tests/support/RequireService.hpp"
#include "tests/support/PrivateBuses.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

constexpr std::uint8_t returnKey = 36;  // Xvfb's keymap
constexpr std::uint8_t escapeKey = 9;

}  // namespace

TEST(TrayApplication, AClickOnTheTrayIconOpensThePopoverUnderItAndASecondClosesIt) {
    REQUIRE_TRAY_PANEL(desktop, panel);

    TrayHost host;
    host.start();
    const auto icon = panel.waitForIcon(desktop);
    ASSERT_TRUE(icon) << "the icon never reached the panel";

    desktop.click(icon->x + icon->width / 2, icon->y + icon->height / 2);
    const auto popover = desktop.waitFor(isPopover);
    ASSERT_TRUE(popover) << "no popover";
    // One pixel of overlap is allowed: under an icon at y 0 with height 24, the popover may start
    // at 23. The two checks on x ask only that the spans meet, not that the popover is centred.
    EXPECT_GE(popover->y, icon->y + icon->height - 1) << "it hangs under the icon";
    EXPECT_LE(popover->x, icon->x + icon->width);
    EXPECT_GE(popover->x + popover->width, icon->x);

    desktop.click(icon->x + icon->width / 2, icon->y + icon->height / 2);
    EXPECT_TRUE(desktop.waitUntilGone(popover->id));

    // A second launch asks the first for its window and ends.
    ChildProcess second(VELMORA_HOST_BINARY, {"--port", std::to_string(freePort())}, host.environment());
    EXPECT_EQ(second.wait(20s), 0);
    // The popover cannot match here, since isPopover requires the override-redirect flag that this
    // rules out.
    EXPECT_TRUE(desktop.waitFor([](const Window& w) {
        return w.name == "Velmora Host" && w.mapped && !w.overrideRedirect && w.width >= 340;
    }));

    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->wait(20s), 0);
}

TEST(TrayApplication, APairingRequestRaisesAnAlertThatApprovesOrDeclines) {
    REQUIRE_DESKTOP();
    Desktop desktop;
    TrayHost host;
    host.start();
    ASSERT_TRUE(waitForListener(host.port));
    SerialQueue phones("phones");

    const auto pairThrough = [&](std::uint8_t key) -> std::optional<PairingResult> {
        // The alert shares its name with the host's other windows, so it is recognised by not
        // having been mapped before. This must be taken before startPairing(), or a quick alert
        // would count as old and never be found.
        std::set<xcb_window_t> before;
        for (const auto& w : desktop.children(desktop.x.root()))
            if (w.mapped) before.insert(w.id);
        auto phone = TestPhone::dial(phones, host.port, VelCrypto::newID(), "Tray Phone");
        phone->startPairing();
        const auto alert = desktop.waitFor([&](const Window& w) {
            return w.mapped && !w.overrideRedirect && w.name == "Velmora Host" && !before.count(w.id);
        });
        EXPECT_TRUE(alert) << "no alert";
        // An ASSERT cannot be used in a lambda that returns a value, so the failure is recorded
        // above and the way out is written by hand.
        if (!alert) return std::nullopt;
        EXPECT_TRUE(desktop.waitForFocus(alert->id)) << "the alert never had the keyboard";
        desktop.press(key);
        if (!phone->waitFor(MessageType::pairingResult)) return std::nullopt;
        return phone->lastJSON<PairingResult>(MessageType::pairingResult);
    };

    const auto approved = pairThrough(returnKey);
    ASSERT_TRUE(approved);
    EXPECT_TRUE(approved->accepted);
    const auto declined = pairThrough(escapeKey);
    ASSERT_TRUE(declined);
    EXPECT_FALSE(declined->accepted);

    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->wait(20s), 0);
}

// A desktop whose panel speaks StatusNotifierItem: a stand-in watcher on the
// private session bus (with the host-registered property in its
// introspection data, where Qt looks). The item registers, and the panel's
// Activate opens the popover at the pointer.
TEST(TrayApplication, AStatusNotifierItemRegistersAndActivateOpensThePopover) {
    REQUIRE_DESKTOP();
    VEL_REQUIRE_SERVICE(::access("/usr/bin/gdbus", X_OK) == 0, "gdbus is not installed");
    const std::string watcher = "org.kde.StatusNotifierWatcher";
    ChildProcess mock("/usr/bin/python3", {"-m", "dbusmock", watcher, "/StatusNotifierWatcher", watcher},
                      {{"DBUS_SESSION_BUS_ADDRESS", environmentValue("DBUS_SESSION_BUS_ADDRESS")}});
    const auto mockCall = [&](std::vector<std::string> arguments) {
        std::vector<std::string> all{"call", "--session", "-d", watcher, "-o", "/StatusNotifierWatcher", "-m"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return TrayHost::run("/usr/bin/gdbus", all);
    };
    std::optional<std::string> added;
    // The mock needs time to appear on the bus, so this first call doubles as the test for its
    // readiness: up to 100 tries, 100 ms apart. The calls after it are not retried.
    for (int i = 0; i < 100 && !added; ++i) {
        added = mockCall({"org.freedesktop.DBus.Mock.AddProperty", watcher, "IsStatusNotifierHostRegistered", "<true>"});
        if (!added) std::this_thread::sleep_for(100ms);
    }
    VEL_REQUIRE_SERVICE(added.has_value(), "python3-dbusmock could not stand in for the watcher");
    ASSERT_TRUE(mockCall({"org.freedesktop.DBus.Mock.AddProperty", watcher, "ProtocolVersion", "<0>"}));
    ASSERT_TRUE(mockCall({"org.freedesktop.DBus.Mock.AddMethod", watcher, "RegisterStatusNotifierItem", "s", "", ""}));

    Desktop desktop;
    TrayHost host;
    host.start();
    // The item's bus name, from the watcher's record of the call.
    std::string item;
    for (int i = 0; i < 200 && item.empty(); ++i) {
        const auto calls = mockCall({"org.freedesktop.DBus.Mock.GetCalls"});
        // gdbus prints the record as text, and the name runs from the end of this marker to the
        // next quote: [<':1.7'>] gives :1.7. A failed call is treated like a registration still to
        // come.
        const auto at = calls ? calls->find("'RegisterStatusNotifierItem', [<'") : std::string::npos;
        if (at != std::string::npos) {
            const auto start = at + std::string("'RegisterStatusNotifierItem', [<'").size();
            item = calls->substr(start, calls->find('\'', start) - start);
        } else {
            std::this_thread::sleep_for(100ms);
        }
    }
    ASSERT_FALSE(item.empty()) << "the item never registered";

    // The pointer goes to the same spot that Activate names. A popover 340 wide must then have its
    // left edge between 860 and 1200 to pass.
    desktop.x.movePointer(1200, 5);
    ASSERT_TRUE(TrayHost::run("/usr/bin/gdbus", {"call", "--session", "-d", item, "-o", "/StatusNotifierItem", "-m",
                                                 "org.kde.StatusNotifierItem.Activate", "1200", "5"}));
    const auto popover = desktop.waitFor(isPopover);
    ASSERT_TRUE(popover) << "Activate opened no popover";
    EXPECT_LE(popover->x, 1200);
    EXPECT_GE(popover->x + popover->width, 1200);
    EXPECT_GE(popover->y, 5);

    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->wait(20s), 0);
}

namespace {

// A program whose standard error is a terminal (a pseudo-terminal the test
// reads), as when a person starts the host from one; standard output goes
// nowhere.
struct OnTerminal {
    int master = -1;
    // Positive only while there is a child to kill and reap. stop() sets it back to -1 after
    // reaping, so the destructor never signals a number that may have been reused.
    pid_t pid = -1;
    // Everything waitFor() has read, never trimmed, so text that arrived during an earlier wait,
    // or split over two reads, is still found.
    std::string seen;

    OnTerminal(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment) {
        // O_CLOEXEC keeps the host from inheriting the master end, and O_NOCTTY keeps the terminal
        // from becoming the test's controlling one.
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        const std::string terminal = ::ptsname(master);
        std::vector<std::string> command{program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // Prepared before the fork: in a process with several threads, the child may only make
        // async-signal-safe calls until it execs, which rules out allocating memory.
        const ExecPlan plan(command, environment);
        pid = ::fork();
        if (pid == 0) {
            const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
            const int nowhere = ::open("/dev/null", O_WRONLY);
            if (slave < 0 || nowhere < 0) ::_exit(127);
            ::dup2(slave, STDERR_FILENO);
            ::dup2(nowhere, STDOUT_FILENO);
            plan.exec();
        }
    }
    ~OnTerminal() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (master >= 0) ::close(master);
    }

    // Reads the terminal until `text` shows or the time runs out.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (seen.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{master, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const auto n = ::read(master, chunk, sizeof chunk);
            // On Linux this read fails once the last descriptor of the terminal's other end is
            // closed, so a host that exits early ends the wait at once.
            if (n <= 0) return false;
            seen.append(chunk, static_cast<std::size_t>(n));
        }
        return true;
    }

    // The exit status after SIGTERM, or none.
    std::optional<int> stop(std::chrono::milliseconds timeout) {
        ::kill(pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            // Drained, so a full terminal never holds the host up.
            char chunk[4096];
            pollfd fd{master, POLLIN, 0};
            // The child is checked only when no output is left to read. After it exits, poll
            // returns at once and the read fails, so control falls through to waitpid.
            if (::poll(&fd, 1, 50) > 0 && ::read(master, chunk, sizeof chunk) > 0) continue;
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
            }
        }
        // `pid` is still set here, so the destructor kills and reaps a host that outlasted the
        // timeout.
        return std::nullopt;
    }
};

}  // namespace

// Started from a terminal, the tray application's log shows there too, not
// only in the journal.
TEST(TrayApplication, ItsLogAlsoGoesToTheTerminalItWasStartedFrom) {
    REQUIRE_DESKTOP();
    TrayHost host;
    // TrayHost lends only its home, port and environment here; its start() is not called, as
    // OnTerminal launches the program itself. Declared after `host`, the terminal ends its child
    // before the home goes.
    OnTerminal terminal(VELMORA_HOST_BINARY,
                        {"--port", std::to_string(host.port), "--test-pattern", "--launched-at-login", "--store",
                         (host.home.path / "store").string()},
                        host.environment());
    // Catches a pseudo-terminal that could not be opened as well as a failed fork, since both
    // leave -1.
    ASSERT_GT(terminal.pid, 0);
    EXPECT_TRUE(terminal.waitFor("[host] Velmora Host '", 30s)) << terminal.seen;
    EXPECT_TRUE(terminal.waitFor(" ready. LAN tag ", 30s)) << terminal.seen;
    EXPECT_EQ(terminal.stop(20s), 0);
}
