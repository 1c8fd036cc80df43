// velclient plays a keyboard script through the phone's keyboard controller
// and touch bar against the real headless host, whose dry-run injector
// prints what it would post.

#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"

#include "kit/keyboard/KeyboardLayout.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <map>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// Gives the identifier of the first drawn key that passes the test, which is what the script's
// press and release lines name; it is not the key code. When no key matches, "?" ends up in the
// script.
std::string keyID(const std::function<bool(const KeySpec&)>& test) {
    const auto& keys = KeyboardLayout::mac(KeyboardShape::ansi).keys;
    const auto found = std::find_if(keys.begin(), keys.end(), test);
    return found == keys.end() ? "?" : std::to_string(found->id);
}
std::string keyID(std::uint16_t code) {
    return keyID([&](const KeySpec& k) { return k.keyCode() == code; });
}

// One press and its release 0.05 later. For key 5 at 0.3 this gives "press 5 0.300000" and
// "release 5 0.350000".
std::string tap(const std::string& key, double down) {
    return "press " + key + " " + std::to_string(down) + "\nrelease " + key + " " + std::to_string(down + 0.05) + "\n";
}

// Times count from the start of the script and rise throughout, so each gesture is over before the
// next begins. Fn, for example, is down from 2.5 to 2.8, around a left arrow tapped from 2.6 to
// 2.65.
std::string keyboardScript() {
    const auto shift = keyID(MacKeyCode::shift), a = keyID(MacKeyCode::a), b = keyID(MacKeyCode::b),
               left = keyID(MacKeyCode::leftArrow),
               fn = keyID([](const KeySpec& k) { return std::holds_alternative<KeySpec::Fn>(k.action); }),
               touchID = keyID([](const KeySpec& k) { return std::holds_alternative<KeySpec::TouchID>(k.action); });
    return "# a tapped shift, then A\n" + tap(shift, 0) + tap(a, 0.3) +
           "# shift double-tapped and held over two letters\n" + tap(shift, 1) + tap(shift, 1.15) + tap(a, 1.5) +
           tap(b, 1.7) + tap(shift, 2) +
           "# fn held over the left arrow: Home\n" + "press " + fn + " 2.5\n" + tap(left, 2.6) + "release " + fn +
           " 2.8\n" + "# Touch ID locks the Mac\n" + tap(touchID, 3) +
           "# the terminal's Control-C on the touch bar\nbar com.apple.Terminal 3 3.5\n";
}

// Must match the host's dry-run text to the letter, as the lines are compared as strings: line(56,
// true) is "key(code: 56, down: true)".
std::string line(int code, bool down) {
    return "key(code: " + std::to_string(code) + ", down: " + (down ? "true" : "false") + ")";
}

Lines press(std::vector<int> codes) {
    Lines out;
    for (int c : codes) out.push_back(line(c, true));
    return out;
}
// Releases in the order given, not reversed. Callers list the modifiers last, so that they come up
// after the key they modify.
Lines lift(std::vector<int> codes) {
    Lines out;
    for (int c : codes) out.push_back(line(c, false));
    return out;
}

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Both runs of velclient get the same store, which is how the connecting one knows the host that
// the pairing one met.
std::vector<std::string> velclientArguments(const std::filesystem::path& store, std::vector<std::string> rest) {
    std::vector<std::string> all{"--store", store.string()};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}


}  // namespace

TEST(KeyboardScriptEndToEnd, theHostPostsWhatTheDrawnKeysSent) {
    TempFolder home;
    // Port 0 lets the system choose a free one, read back from the host's output. Nobody is there
    // to accept the pairing, hence the automatic approval.
    ChildProcess host(VELMORA_HOST_BINARY,
                      {"--headless", "--test-pattern", "--auto-approve", "--dry-run-input", "--port", "0", "--store",
                       (home.path / "host").string(), "--relay", "127.0.0.1:9", "--name", "Test Desk"},
                      privateHostEnvironment(home.path));
    const auto port = listenerPort(host);
    ASSERT_TRUE(port);
    const auto address = "127.0.0.1:" + std::to_string(*port);
    const auto phone = home.path / "phone";
    {
        ChildProcess pairing(VELCLIENT_BINARY, velclientArguments(phone, {"pair", address}));
        EXPECT_TRUE(pairing.waitForLine("paired with", 20s));
        ASSERT_EQ(pairing.wait(10s), 0);
    }

    const auto scriptPath = home.path / "keys.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before velclient is started to read it.
    std::ofstream(scriptPath) << keyboardScript();
    ChildProcess keys(VELCLIENT_BINARY,
                      velclientArguments(phone, {"connect", "--lan", address, "--script", scriptPath.string()}));
    EXPECT_TRUE(keys.waitForLine("script played", 30s));
    EXPECT_EQ(keys.wait(10s), 0);
    // velclient may exit while the host is still working through its input, so the host's own word
    // that the session is over is awaited before it is stopped.
    EXPECT_TRUE(host.waitForLine("session with velclient ended on purpose", 10s));
    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(10s), 0);

    Lines posted;
    // Drops the seven characters of "input: " and keeps the rest from "key(" on; other kinds of
    // input line are passed over.
    for (const auto& seen : host.linesSeen())
        if (seen.starts_with("input: key(")) posted.push_back(seen.substr(7));
    // A tapped Shift posts nothing by itself: 56 goes down with the next letter and up after it.
    // Locked, it goes down once, stays down over A and B, and comes up last. Fn is not posted
    // either, it only turns the arrow into 115. Touch ID becomes Control-Command-Q, the Mac's
    // shortcut for locking the screen.
    const Lines expected = press({56, 0}) + lift({0, 56}) +                          // Shift, A
                           press({56, 0}) + lift({0}) + press({11}) + lift({11, 56}) +  // locked Shift over A, B
                           press({115}) + lift({115}) +                              // fn + left: Home
                           press({59, 55, 12}) + lift({12, 55, 59}) +                // Touch ID
                           press({59, 8}) + lift({8, 59});                           // Control-C
    // Compares the whole sequence, so an extra, missing or reordered key event fails as well as a
    // wrong one.
    EXPECT_EQ(posted, expected);
    if (HasFailure()) {
        for (const auto& seen : host.linesSeen()) std::cout << "host: " << seen << std::endl;
        for (const auto& seen : keys.linesSeen()) std::cout << "velclient: " << seen << std::endl;
    }
}
