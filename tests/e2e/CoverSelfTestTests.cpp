// The cover self-test run for real on a private X server with openbox and
// a bright window on the screen: every line of its report, and the cases
// where it can write nothing or see no display.

#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// A file that can't be opened gives an empty list, not an exception.
std::vector<std::string> reportLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Averages the three channels of every fourth pixel in both directions, giving 0 to 255, or -1 for
// a null image, such as a file that did not load.
int meanBrightness(const QImage& image) {
    if (image.isNull()) return -1;
    long sum = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            const auto c = image.pixelColor(x, y);
            sum += (c.red() + c.green() + c.blue()) / 3;
        }
    // Rounding up matches the number of rows and columns the loops visit: a height of 800 gives
    // 200 rows, while 801 gives 201 because row 800 is sampled too.
    return int(sum / (((image.height() + 3) / 4) * ((image.width() + 3) / 4)));
}

// Describes an X11 session with no Wayland display; an empty display stands for a host that has
// none. LSAN_OPTIONS points a leak-checking build at the suppressions kept in the source tree.
std::map<std::string, std::string> selfTestEnvironment(const std::filesystem::path& home, const std::string& display) {
    return privateHostEnvironment(home, {{"DISPLAY", display},
                                         {"XDG_SESSION_TYPE", "x11"},
                                         {"WAYLAND_DISPLAY", ""},
                                         {"LSAN_OPTIONS", "suppressions=" VELMORA_SOURCE_DIR "/tools/lsan.supp"}});
}

}  // namespace

TEST(CoverSelfTest, reportsWhatTheCoverDidOnAPrivateDesktop) {
    VELMORA_START_XVFB(server, {1280, 800, true});
    X11TestClient desktop(server->display());
    // Each channel is 0xe0, or 224, so a picture of this window is easily told from a black cover
    // in the brightness checks below.
    desktop.showWindow(0, 0, 1280, 800, 0xe0e0e0, true);
    TempFolder home;
    const auto folder = home.path / "report";
    std::filesystem::create_directories(folder);

    ChildProcess host(VELMORA_HOST_BINARY, {"--cover-test", folder.string()},
                      selfTestEnvironment(home.path, server->display()));
    // The report and pictures are read only after the host has ended, so they are complete by
    // then.
    ASSERT_EQ(host.wait(90s), 0);
    const auto lines = reportLines(folder / "report.txt");
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    // Attaches the whole report to every failure from here on.
    SCOPED_TRACE(text);

    // The same moment seen from both sides: the phone's picture shows the bright window, the
    // desk's shows the dark cover.
    EXPECT_GT(meanBrightness(QImage(QString::fromStdString((folder / "phone.png").string()))), 200);
    EXPECT_LT(meanBrightness(QImage(QString::fromStdString((folder / "desk.png").string()))), 10);

    const auto has = [&](const std::string& wanted) {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    };
    // Finds the first line that the pattern matches from end to end. The match keeps iterators
    // into that line's text, so the loop must go by reference and lines must stay unchanged while
    // a result is in use; a copy of the line would leave them dangling.
    const auto matching = [&](const std::string& pattern) -> std::optional<std::smatch> {
        for (const auto& line : lines) {
            std::smatch match;
            if (std::regex_match(line, match, std::regex(pattern))) return match;
        }
        return std::nullopt;
    };
    EXPECT_TRUE(has("cover windows: 1, found by the X11 capture: 1"));
    const auto brightness = matching(R"(brightness: phone (\d+), desk (\d+) \(the desk should be dark\))");
    // Asserted, not expected, because the captures are read through the optional next.
    ASSERT_TRUE(brightness);
    // Accepts 218 to 230 around the window's 224.
    EXPECT_NEAR(std::stoi((*brightness)[1]), 0xe0, 6);
    EXPECT_LT(std::stoi((*brightness)[2]), 10);
    const auto stream = matching(R"(running stream: brightness (\d+) before it learns of the cover, (\d+) after)");
    ASSERT_TRUE(stream);
    // The running stream has to be dark first and bright afterwards, which shows that the change
    // took effect without a new stream.
    EXPECT_LT(std::stoi((*stream)[1]), 20);
    EXPECT_GT(std::stoi((*stream)[2]), 200);
    EXPECT_TRUE(has("pointer: in the picture before hiding; hidden at 6 of 6 spots"));
    EXPECT_TRUE(has("watch on: true"));
    const auto other = matching(R"(other moves: (\d+) noticed, pointer went there and stayed hidden)");
    ASSERT_TRUE(other);
    EXPECT_GE(std::stoi((*other)[1]), 1);
    EXPECT_TRUE(has("phone moves: not counted, pointer went where the phone put it"));
    EXPECT_TRUE(has("space switch: the cover stayed up in 32 of 32 looks during a slide to the next space and back"));
    EXPECT_TRUE(has("prompt: cover stepped aside and pointer showed while it was up; after, cover came back and "
                    "pointer hid again"));
    EXPECT_TRUE(has("stuck queue: covered before, uncovered by the watchdog, lock keys pressed 1 time(s)"));
    // The checks above account for ten different lines, so this one catches an additional line
    // that none of them looks for.
    EXPECT_EQ(lines.size(), 10u);
}

// A test that could not run is no pass: status 1 each time.
TEST(CoverSelfTest, writesNothingIntoAMissingFolderAndEndsWithoutADisplay) {
    TempFolder home;
    const auto missing = home.path / "missing";
    {
        ChildProcess host(VELMORA_HOST_BINARY, {"--cover-test", missing.string()},
                          selfTestEnvironment(home.path, ""));
        EXPECT_EQ(host.wait(30s), 1);
    }
    // The host must not create the folder it was pointed at.
    EXPECT_FALSE(std::filesystem::exists(missing));

    // Without a display the folder gets the one line that says why.
    const auto folder = home.path / "report";
    std::filesystem::create_directories(folder);
    ChildProcess host(VELMORA_HOST_BINARY, {"--cover-test", folder.string()}, selfTestEnvironment(home.path, ""));
    EXPECT_EQ(host.wait(30s), 1);
    const auto lines = reportLines(folder / "report.txt");
    // Stops here on any other count, since the first line is read next.
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(lines[0].rfind("FAIL ", 0), 0u) << lines[0];
}
