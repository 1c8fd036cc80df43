// velclient plays a touch script through the phone's touch engines against
// the real headless host, whose dry-run injector prints what it would post.

#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>

using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// Times in seconds from the first hostInfo. Momentum after the flick coasts
// about a second, so the swipe comes well after it.
constexpr const char* script = R"(# one-finger tap
down 1 100 100 0
up 1 100 100 0.1

# two-finger tap
down 1 100 100 0.5
down 2 140 100 0.51
up 1 100 100 0.6
up 2 140 100 0.61

# two-finger flick to the right
down 1 100 100 1.0
down 2 140 100 1.0
move 1 110 100 1.01
move 2 150 100 1.02
move 1 120 100 1.03
move 2 160 100 1.04
move 1 130 100 1.05
move 2 170 100 1.06
up 1 130 100 1.07
up 2 170 100 1.08

# three fingers swipe up
down 1 100 200 3.0
down 2 140 200 3.01
down 3 180 200 3.02
move 1 100 150 3.1
move 2 140 150 3.11
move 3 180 150 3.12
up 1 100 150 3.5
up 2 140 150 3.51
up 3 180 150 3.52

# pinch to twice the spread
down 1 100 100 4.0
down 2 140 100 4.0
move 1 80 100 4.1
move 2 160 100 4.2
up 1 80 100 4.6
up 2 160 100 4.61

# a tap on the picture, the whole display shown 1440 x 900
direct 1440 900
down 1 720 225 5.0
up 1 720 225 5.1
)";

// Modifiers go down in order, the key goes down and up, then the modifiers come up in reverse:
// chord({59}, 126) is 59 down, 126 down, 126 up, 59 up. The result is compared as text, so the
// spelling must match the host's to the character.
Lines chord(std::vector<int> modifiers, int key) {
    Lines out;
    auto line = [](int code, bool down) {
        return "key(code: " + std::to_string(code) + ", down: " + (down ? "true" : "false") + ")";
    };
    for (int m : modifiers) out.push_back(line(m, true));
    out.push_back(line(key, true));
    out.push_back(line(key, false));
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) out.push_back(line(*it, false));
    return out;
}

// Takes its left side by value, so a chain of + builds one list in reading order and leaves named
// operands unchanged.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> velclientArguments(const std::filesystem::path& store, std::vector<std::string> rest) {
    std::vector<std::string> all{"--store", store.string()};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}


}  // namespace

TEST(TouchScriptEndToEnd, theHostPostsWhatTheFingersDid) {
    TempFolder home;
    // Port 0 leaves the choice to the system, so the real number is read back from the running
    // host below. `home` is declared first and so outlives the process that keeps its store there.
    ChildProcess host(VELMORA_HOST_BINARY,
                      {"--headless", "--test-pattern", "--auto-approve", "--dry-run-input", "--port", "0", "--store",
                       (home.path / "host").string(), "--relay", "127.0.0.1:9", "--name", "Test Desk"},
                      privateHostEnvironment(home.path));
    const auto port = listenerPort(host);
    ASSERT_TRUE(port);
    const auto address = "127.0.0.1:" + std::to_string(*port);
    const auto phone = home.path / "phone";

    {
        // Pairing runs to its end before the scripted connection starts, and both runs are given
        // the same phone store.
        ChildProcess pairing(VELCLIENT_BINARY, velclientArguments(phone, {"pair", address}));
        EXPECT_TRUE(pairing.waitForLine("paired with", 20s));
        ASSERT_EQ(pairing.wait(10s), 0);
    }

    const auto scriptPath = home.path / "touches.txt";
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // velclient starts.
    std::ofstream(scriptPath) << script;
    ChildProcess touches(VELCLIENT_BINARY,
                         velclientArguments(phone, {"connect", "--lan", address, "--script", scriptPath.string()}));
    EXPECT_TRUE(touches.waitForLine("script played", 30s));
    // It leaves by itself a second after the last event.
    EXPECT_EQ(touches.wait(10s), 0);
    // Awaited before SIGTERM, so that the host's own shutdown cannot be what ended the session.
    EXPECT_TRUE(host.waitForLine("session with velclient ended on purpose", 10s));
    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(10s), 0);

    Lines presses;  // keys, buttons and absolute moves
    // One digit for each scroll line, such as 1223445. The number of repeats may vary, so a
    // pattern is matched, and a second gesture starting with another 1 would fail it.
    std::string phases;
    for (const auto& line : host.linesSeen()) {
        if (!line.starts_with("input: ")) continue;
        const auto what = line.substr(7);
        static const std::regex scroll(R"(^scroll\(dx: [-0-9.e]+, dy: [-0-9.e]+, phase: (\d)\)$)");
        std::smatch match;
        // Scrolls and presses are collected apart, so their order relative to each other goes
        // unchecked; other kinds of input are passed over.
        if (std::regex_match(what, match, scroll)) phases += match[1].str();
        else if (what.starts_with("key(") || what.starts_with("button(") || what.starts_with("moveTo("))
            presses.push_back(what);
    }
    // In script order. The flick is missing because it shows only in `phases`. The swipe gives one
    // chord, the pinch from a spread of 40 to 80 gives three equal ones, and the tap lands at 720
    // / 1440 = 0.5 and 225 / 900 = 0.25.
    const Lines expected =
        Lines{"button(left, down: true)", "button(left, down: false)", "button(right, down: true)",
              "button(right, down: false)"} +
        chord({59}, 126) + chord({55}, 24) + chord({55}, 24) + chord({55}, 24) +
        Lines{"moveTo(x: 0.5, y: 0.25)", "button(left, down: true)", "button(left, down: false)"};
    EXPECT_EQ(presses, expected);
    // began, changed, ended, momentum, then momentumEnded.
    EXPECT_TRUE(std::regex_match(phases, std::regex("12+34+5"))) << phases;
    if (HasFailure()) {
        for (const auto& line : host.linesSeen()) std::cout << "host: " << line << std::endl;
        for (const auto& line : touches.linesSeen()) std::cout << "velclient: " << line << std::endl;
    }
}

TEST(TouchScriptEndToEnd, aBadScriptStopsVelclientBeforeItConnects) {
    TempFolder home;
    const auto scriptPath = home.path / "bad.txt";
    // The first event is well formed and the fault, a word in place of the time, comes only on the
    // third line, so a client that acted on lines as it read them would be caught.
    std::ofstream(scriptPath) << "down 1 100 100 0\n# fine so far\nmove 1 110 100 soon\n";
    ChildProcess velclient(VELCLIENT_BINARY, velclientArguments(home.path / "phone", {"connect", "--lan",
                                                                                    "127.0.0.1:9", "--script",
                                                                                    scriptPath.string()}));
    EXPECT_EQ(velclient.wait(10s), 2);
    // Nothing was tried: not even the store was looked at.
    EXPECT_TRUE(velclient.drain(1s).empty());
    // The test only names this folder and never makes it, so its presence would mean velclient had
    // created it.
    EXPECT_FALSE(std::filesystem::exists(home.path / "phone"));
}
