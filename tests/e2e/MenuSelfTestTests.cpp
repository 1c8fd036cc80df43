/*
 * Starts hosts with a tray icon and checks their menu from outside in two ways. With --menu-test a
 * host tries a click on its own icon, writes report.txt and exits, so the tests wait for the exit
 * status before they parse the report. With VELMORA_MENU_TEST_LISTEN set, the host keeps running
 * and takes method calls on the session bus; the helpers make a call, then poll the X windows or
 * the report for its effect.
 */
#include "tests/e2e/TrayDesktop.hpp"
#include "tests/support/RequireService.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// No file gives nullopt, while an empty file gives an empty list. A report still being written can
// come back short, so a caller that polls must check the number of lines too.
std::optional<std::vector<std::string>> reportLines(const std::filesystem::path& folder) {
    std::ifstream file(folder / "report.txt");
    if (!file) return std::nullopt;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// A state line's clicks and whether the popover showed.
struct Seen {
    int clicks = -1;
    bool shown = false;
};

// The label must equal everything before the line's first colon, and the first such line wins. For
// example, "0.5 s after: clicks reached the menu 1, shown true, " yields clicks 1 and shown true
// for the label "0.5 s after".
std::optional<Seen> seenAt(const std::vector<std::string>& lines, const std::string& label) {
    static const std::regex pattern(R"(^([^:]+): clicks reached the menu (\d+), shown (true|false), )");
    for (const auto& line : lines) {
        std::smatch match;
        if (std::regex_search(line, match, pattern) && match[1] == label)
            return Seen{std::stoi(match[2]), match[3] == "true"};
    }
    return std::nullopt;
}

// Call it before the host starts, so the settings are there from the beginning. The temporary
// stream closes at the end of its statement, which puts the text on disk before the return.
void setDefaults(TrayHost& host, const std::string& json) {
    const auto folder = host.home.path / "config" / "velmora-host";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "defaults.json") << json;
}

// Whether the host's test methods are on the session bus.
bool listening(PrivateBuses& buses) {
    // The question goes to the bus daemon, not to the host, so it gets an answer even while no
    // host owns the name.
    const auto answer = buses.send(false, {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus.NameHasOwner", "string:com.tolven.velmora.host"});
    return answer && answer->find("true") != std::string::npos;
}

// True means only that an answer came back; what the method did has to be seen in the windows or
// the report.
bool call(PrivateBuses& buses, const std::string& method) {
    return buses.send(false, {"--dest=com.tolven.velmora.host", "/MenuTest", "com.tolven.velmora.host.MenuTest." + method})
        .has_value();
}

// OpenMenu until the popover is there: the popover ignores an open within
// 0.3 s of its last close, as it does a click.
std::optional<Window> openPopover(PrivateBuses& buses, Desktop& desktop) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (!call(buses, "OpenMenu")) return std::nullopt;
        // Ten looks 50 ms apart take half a second, longer than the 0.3 s in which an open is
        // ignored, so the next attempt falls outside it. Fifty attempts make about 25 s of waiting
        // at most.
        for (int i = 0; i < 10; ++i) {
            if (auto popover = desktop.find(desktop.x.root(), isPopover, 0)) return popover;
            std::this_thread::sleep_for(50ms);
        }
    }
    return std::nullopt;
}

// The name alone does not decide: override-redirect windows, which bypass the window manager as
// popups do, and narrow ones are ruled out.
bool isSettingsWindow(const Window& w) {
    return w.name == "Velmora Host" && w.mapped && !w.overrideRedirect && w.width >= 340;
}

}  // namespace

TEST(MenuSelfTest, AClickThroughXTestReachesTheIconAndOpensThePopover) {
    REQUIRE_TRAY_PANEL(desktop, panel);

    // Also where Qt draws at twice the X server's pixels.
    for (const std::string scale : {"1", "2"}) {
        TrayHost host;
        TempFolder report;
        host.start({"--menu-test", report.path.string()}, {{"QT_SCALE_FACTOR", scale}});
        // Waiting for the exit first means the report is read whole, with no polling.
        ASSERT_EQ(host.process->wait(30s), 0) << "the test ends the host once its report is written";
        const auto lines = reportLines(report.path);
        ASSERT_TRUE(lines);
        ASSERT_GE(lines->size(), 7u) << lines->front();
        EXPECT_EQ(lines->front(), "clicking in display 0's menu bar");
        EXPECT_EQ((*lines)[1], "accessibility true, may post events true");
        const auto before = seenAt(*lines, "before the click");
        const auto after = seenAt(*lines, "0.5 s after");
        ASSERT_TRUE(before && after);
        // The count is compared with the one before the click, so exactly one click must have
        // arrived, whatever the starting number.
        EXPECT_EQ(after->clicks, before->clicks + 1) << "scale " << scale;
        EXPECT_FALSE(before->shown);
        EXPECT_TRUE(after->shown) << "scale " << scale;
    }
}

// No icon to click: the report says so in its one line, and the host ends
// with status 1, so no script takes it for a pass.
TEST(MenuSelfTest, NoIconOrNoSuchDisplayIsTheReportsOnlyLine) {
    REQUIRE_TRAY_PANEL(desktop, panel);

    struct Case {
        const char* name;
        bool iconShown;
        const char* display;
        bool xDisplay;
        std::string line;
    } cases[] = {
        {"icon switched off", false, "0", true, "no icon, or no display 0"},
        {"a sixth display", true, "5", true, "no icon, or no display 5"},
        {"no X display at all", true, "2", false, "no icon, or no display 2"},
    };
    for (const auto& c : cases) {
        TrayHost host;
        setDefaults(host, c.iconShown ? "{}" : R"({"showInMenuBar": false})");
        TempFolder report;
        const std::vector<std::string> arguments{"--menu-test", report.path.string(), "--menu-test-display", c.display};
        // An empty DISPLAY takes the place of the inherited one, so this host has no X server to
        // connect to.
        host.start(arguments, c.xDisplay ? std::map<std::string, std::string>{}
                                         : std::map<std::string, std::string>{{"DISPLAY", ""}});
        ASSERT_EQ(host.process->wait(30s), 1) << c.name;
        // The whole list is compared: a missing report, a different text or any further line fails
        // the case.
        EXPECT_EQ(reportLines(report.path), std::vector<std::string>{c.line}) << c.name;
    }
}

TEST(MenuSelfTest, ListeningHostAnswersTheTestMethodsOnTheSessionBus) {
    REQUIRE_TRAY_PANEL(desktop, panel);

    // Without the variable nobody answers, once the host is up.
    {
        TrayHost quiet;
        quiet.start();
        // The icon shows that the host is up; without this wait, the name could be absent merely
        // because it was too early.
        ASSERT_TRUE(panel.waitForIcon(desktop));
        EXPECT_FALSE(listening(*buses));
        quiet.process->signal(SIGTERM);
        EXPECT_EQ(quiet.process->wait(20s), 0);
    }

    // Declared before the host and so destroyed after it: the folder outlasts the process that
    // writes into it.
    TempFolder folder;
    TrayHost host;
    host.start({}, {{"VELMORA_MENU_TEST_LISTEN", folder.path.string()}});
    const auto icon = panel.waitForIcon(desktop);
    ASSERT_TRUE(icon);
    // The icon may appear before the bus name does, so this allows some 10 s for the name.
    for (int i = 0; i < 200 && !listening(*buses); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(listening(*buses));

    const auto popover = openPopover(*buses, desktop);
    ASSERT_TRUE(popover) << "OpenMenu opened no popover";
    ASSERT_TRUE(call(*buses, "CloseMenu"));
    EXPECT_TRUE(desktop.waitUntilGone(popover->id));

    // With only the popover and the icon open, CloseWindow closes nothing;
    // the test after it (calls are handled in order) finds the popover shown.
    ASSERT_TRUE(openPopover(*buses, desktop));
    ASSERT_TRUE(call(*buses, "CloseWindow"));
    ASSERT_TRUE(call(*buses, "MenuTest"));
    std::optional<std::vector<std::string>> lines;
    // Polls for up to about 15 s and goes on until seven lines are there, since this host does not
    // exit to mark the report as complete.
    for (int i = 0; i < 300 && !(lines && lines->size() >= 7); ++i) {
        std::this_thread::sleep_for(50ms);
        lines = reportLines(folder.path);
    }
    ASSERT_TRUE(lines && lines->size() >= 7) << "no report in the listening folder";
    const auto before = seenAt(*lines, "before the click");
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->shown);
    // An empty result means still running. An exit with status 0 would be a value too, and would
    // fail here.
    EXPECT_FALSE(host.process->wait(100ms)) << "a listening host keeps running";

    // The settings window opens, and CloseWindow closes it but not the icon.
    ASSERT_TRUE(call(*buses, "ShowWindow"));
    const auto settings = desktop.waitFor(isSettingsWindow);
    ASSERT_TRUE(settings) << "ShowWindow opened no settings window";
    ASSERT_TRUE(call(*buses, "CloseWindow"));
    EXPECT_TRUE(desktop.waitUntilGone(settings->id));
    // Checked only after the settings window has gone, when CloseWindow has taken effect.
    EXPECT_TRUE(desktop.describe(icon->id).mapped);

    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->wait(20s), 0);
}
