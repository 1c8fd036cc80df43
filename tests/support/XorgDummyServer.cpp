/*
 * Runs an Xorg server with the dummy video driver as a child process and arranges its outputs side
 * by side. start() writes the configuration, launch() starts the process and learns its display
 * number, and light() sets the modes through xrandr, which needs the server to be listening
 * already. restart() repeats the last two steps under the same display number. end() stops the
 * process and is shared by restart() and the destructor.
 */
#include "tests/support/XorgDummyServer.hpp"

#include "tests/support/Xrandr.hpp"

#include <csignal>
#include <fstream>

namespace vel::testing {

namespace {

using namespace std::chrono_literals;

// Room for every test's modes; the driver lists the usual monitor modes
// and takes any other one a client adds.
constexpr const char* configuration = R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 4096
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
EndSection
)";

// Gives names such as "1920x1080", the form in which xrandr is asked for a mode.
std::string modeName(const XorgDummyServer::Size& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace

std::unique_ptr<XorgDummyServer> XorgDummyServer::start(const std::vector<Size>& displays, std::string* whyNot) {
    return start(displays, std::string(), whyNot);
}

std::unique_ptr<XorgDummyServer> XorgDummyServer::start(const std::vector<Size>& displays, const std::string& display,
                                                        std::string* whyNot) {
    std::unique_ptr<XorgDummyServer> server(new XorgDummyServer());
    const auto folder = server->folder_.path;
    std::filesystem::create_directories(folder / "conf.d");
    std::ofstream(folder / "xorg.conf") << configuration;
    server->displays_ = displays;
    // Drops the leading colon, so ":7" becomes "7". Without a display name, Xorg picks a free
    // number.
    const auto number = display.empty() ? std::nullopt : std::optional(display.substr(1));
    // On failure the server object is destroyed on return, which also ends a process that had
    // already started.
    if (!server->launch(number, whyNot) || !server->light(whyNot)) return nullptr;
    return server;
}

bool XorgDummyServer::launch(const std::optional<std::string>& number, std::string* whyNot) {
    const auto folder = folder_.path;
    // Its banner and its tries of display numbers in use go to its own log
    // file, not to the test's output. The number it writes says it listens.
    std::vector<std::string> arguments{"-c", "exec /usr/bin/Xorg \"$@\" 2>/dev/null", "Xorg"};
    if (number) arguments.push_back(":" + *number);
    for (const char* argument : {"-noreset", "-nolisten", "tcp", "-displayfd", "1", "-config"}) {
        arguments.emplace_back(argument);
    }
    arguments.insert(arguments.end(), {(folder / "xorg.conf").string(), "-configdir", (folder / "conf.d").string(),
                                       "-logfile", (folder / "xorg.log").string()});
    // The shell's exec puts Xorg in the shell's own process, so signals sent through server_ reach
    // Xorg directly. Xorg writes its display number to descriptor 1, the output that readLine()
    // reads.
    server_ = std::make_unique<ChildProcess>("/bin/sh", arguments);
    const auto written = server_->readLine(20s);
    // Silence for 20 seconds, an empty line and a number other than the requested one all count as
    // failure.
    if (!written || written->empty() || (number && *written != *number)) {
        if (whyNot) *whyNot = "Xorg did not start (are xserver-xorg-core and xserver-xorg-video-dummy installed?)";
        return false;
    }
    display_ = ":" + *written;
    return true;
}

// Works from left to right, because each output is placed relative to the one before it. Sizes of
// 1920×1080 and 1280×720 put DUMMY0 at the left and DUMMY1 to its right.
bool XorgDummyServer::light(std::string* whyNot) const {
    for (std::size_t i = 0; i < displays_.size(); ++i) {
        const std::string output = "DUMMY" + std::to_string(i);
        const auto mode = modeName(displays_[i]);
        // The first output gets no --addmode, so its size has to be a mode that it already offers.
        bool ok = i == 0 || xrandr({"--addmode", output, mode});
        std::vector<std::string> place{"--output", output, "--mode", mode};
        if (i > 0) {
            place.push_back("--right-of");
            place.push_back("DUMMY" + std::to_string(i - 1));
        }
        ok = ok && xrandr(place);
        if (!ok) {
            if (whyNot) *whyNot = "xrandr could not light " + output + " at " + mode + " (is x11-xserver-utils installed?)";
            return false;
        }
    }
    return true;
}

bool XorgDummyServer::xrandr(const std::vector<std::string>& arguments) const {
    return runXrandr(display_, arguments);
}

// The old process has to end first to free its display number. Clients can then connect again
// under the same name, and the new process needs its outputs set up afresh.
bool XorgDummyServer::restart(std::string* whyNot) {
    end();
    return launch(display_.substr(1), whyNot) && light(whyNot);
}

// Does nothing when no process is held, so it can be called again after a failed restart.
void XorgDummyServer::end() {
    // A clean end removes the server's lock file and socket.
    if (server_) {
        server_->signal(SIGTERM);
        server_->wait(10s);
        server_.reset();
    }
}

XorgDummyServer::~XorgDummyServer() { end(); }

}  // namespace vel::testing
