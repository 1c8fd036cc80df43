#include "tests/support/XvfbServer.hpp"

#include "platform/x11/XConnectionLock.hpp"

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vel::testing {

namespace {

int spawn(const std::vector<std::string>& arguments, const std::optional<std::string>& display, int keepOpen = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The child: quiet, in its own process group, with only `keepOpen` inherited.
    setpgid(0, 0);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (keepOpen >= 0) fcntl(keepOpen, F_SETFD, 0);
    if (display) setenv("DISPLAY", display->c_str(), 1);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void end(int& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// openbox takes a moment after announcing itself before it maps what it is
// asked to map, and a request in that moment is lost: it is ready once a
// probe window of its own gets mapped.
bool managesWindows(const std::string& display) {
    xcb_connection_t* c = vel::connectToX(display.c_str(), nullptr);
    bool managed = false;
    if (!xcb_connection_has_error(c)) {
        const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_map_window(c, probe);
        for (int i = 0; i < 50 && !managed; ++i) {
            auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr);
            managed = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    vel::disconnectFromX(c);  // the probe goes with the connection
    return managed;
}

}  // namespace

std::unique_ptr<XvfbServer> XvfbServer::start(const Options& options, std::string* whyNot) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        if (whyNot) *whyNot = "no pipe";
        return nullptr;
    }
    std::unique_ptr<XvfbServer> server(new XvfbServer());
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    std::vector<std::string> arguments{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                       "-nolisten", "tcp", "-noreset"};
    if (!options.xtest) arguments.insert(arguments.end(), {"-extension", "XTEST"});
    server->serverPid_ = spawn(arguments, std::nullopt, fds[1]);
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fds[0], POLLIN, 0};
        if (poll(&ready, 1, 200) <= 0) continue;
        char c = 0;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        if (whyNot) *whyNot = "Xvfb did not start (is the xvfb package installed?)";
        return nullptr;
    }
    server->display_ = ":" + number;
    if (options.windowManager && !server->startWindowManager(whyNot)) return nullptr;
    return server;
}

bool XvfbServer::startWindowManager(std::string* whyNot) {
    windowManagerPid_ = spawn({"openbox", "--sm-disable"}, display_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (managesWindows(display_)) return true;
        int status = 0;
        if (waitpid(windowManagerPid_, &status, WNOHANG) == windowManagerPid_) {
            windowManagerPid_ = -1;
            break;
        }
    }
    if (whyNot) *whyNot = "openbox did not start (is the openbox package installed?)";
    return false;
}

void XvfbServer::kill() {
    end(windowManagerPid_);
    end(serverPid_);
}

XvfbServer::~XvfbServer() { kill(); }

}  // namespace vel::testing
