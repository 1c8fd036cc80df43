/*
 * Runs the host binary headless on an Xvfb display and checks that it can rasterise an SVG icon
 * containing text without dying. The test first writes a small data tree with a desktop entry, an
 * icon theme and the SVG, then starts the host with that tree as its data directories. A test
 * phone pairs, opens a session and asks for the same icon by two routes: by app id, and in a
 * status request once the app's window is in front. A ping and a clean exit at the end show that
 * the process survived both.
 */
#include "kit/mac/FrontAppInfo.hpp"
#include "kit/mac/MacApp.hpp"
#include "kit/mac/MacStatus.hpp"
#include "kit/mac/StatusRequest.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// Parent folders are made first because std::ofstream does not create them. The stream is a
// temporary, so the file is flushed and closed before the call returns and a process started later
// reads it whole.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// The size test comes first so that std::equal never reads past the end of a short buffer. It is
// strict: the eight signature bytes alone do not count as a PNG.
bool isPNG(const Bytes& bytes) {
    static const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() > signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

}  // namespace

// Text in an SVG icon needs Qt's fonts, which a process without a
// QGuiApplication aborts on. A headless host draws such an icon for the
// launcher and for the status of the app in front, and runs on.
TEST(HeadlessDrawing, iconsThatHoldTextAreDrawnAndTheHostRunsOn) {
    VELMORA_START_XVFB(xvfb, XvfbServer::Options{.windowManager = true});
    TempFolder home;
    const auto system = home.path / "system";
    // The file's base name is the id the phone asks for, Icon matches the SVG's base name, and
    // StartupWMClass matches the class given to the window shown later.
    write(system / "applications/texty.desktop",
          "[Desktop Entry]\nType=Application\nName=Texty\nIcon=texty\nExec=/bin/true\nStartupWMClass=TextyProbe\n");
    write(system / "icons/hicolor/index.theme",
          "[Icon Theme]\nDirectories=scalable/apps\n[scalable/apps]\nSize=128\nType=Scalable\n");
    write(system / "icons/hicolor/scalable/apps/texty.svg",
          R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64" fill="navy"/>)"
          R"(<text x="8" y="44" font-family="sans-serif" font-size="32" fill="white">Tx</text></svg>)");

    ChildProcess host(VELMORA_HOST_BINARY,
                      {"--headless", "--test-pattern", "--auto-approve", "--port", "0", "--store",
                       (home.path / "store").string(), "--relay", "127.0.0.1:9"},
                      privateHostEnvironment(home.path, {{"DISPLAY", xvfb->display()},
                                                         {"XDG_SESSION_TYPE", "x11"},
                                                         {"WAYLAND_DISPLAY", ""},
                                                         {"XDG_DATA_DIRS", system.string()}}));
    const auto port = listenerPort(host);
    ASSERT_TRUE(port);
    SerialQueue phones("phones");
    const auto deviceID = VelCrypto::newID();
    const auto secret = TestPhone::pair(phones, *port, deviceID, "Drawing Phone");
    ASSERT_TRUE(secret);
    auto phone = TestPhone::dial(phones, *port, deviceID, "Drawing Phone");
    phone->startSession(*secret);
    phone->hello();
    ASSERT_TRUE(phone->waitFor(MessageType::hostInfo));

    phone->send(MessageType::appIcons, VelJSON::encode(std::vector<std::string>{"texty"}));
    ASSERT_TRUE(phone->waitFor(MessageType::appIcons));
    const auto [id, png] = MacAppIcon::decode(*phone->last(MessageType::appIcons));
    EXPECT_EQ(id, "texty");
    EXPECT_TRUE(isPNG(png));

    // The app comes to the front: its icon is among the status's.
    X11TestClient client(xvfb->display());
    const auto window = client.showWindow(20, 20, 300, 200, 0x225588, false, "TextyProbe");
    const auto inFront = [](const TestPhone& p) {
        const auto front = p.lastJSON<FrontAppInfo>(MessageType::frontApp);
        return front && front->bundleID == "texty";
    };
    // Asked again until the window manager has taken the window in.
    bool cameToFront = false;
    // At most 100 tries of 100 ms each, so about 10 s before the test gives up.
    for (int i = 0; i < 100 && !cameToFront; ++i) {
        client.activate(window);
        cameToFront = phone->waitUntil(inFront, 100ms);
    }
    EXPECT_TRUE(cameToFront);
    phone->sendJSON(MessageType::status, StatusRequest{.icons = true});
    ASSERT_TRUE(phone->waitFor(MessageType::status));
    const auto status = phone->lastJSON<MacStatus>(MessageType::status);
    ASSERT_TRUE(status);
    ASSERT_TRUE(status->icons);
    ASSERT_TRUE(status->icons->count("texty"));
    EXPECT_TRUE(isPNG(status->icons->at("texty")));

    // Sent after both icon requests, so a pong means the host still answers once the drawing is
    // done.
    phone->send(MessageType::ping, bytesOf("still there"));
    EXPECT_TRUE(phone->waitFor(MessageType::pong));
    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(20s), 0);
}
