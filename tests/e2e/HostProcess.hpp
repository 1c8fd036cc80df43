#pragma once

#include "tests/support/ChildProcess.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vel::testing {

// The environment of a host started for a test: HOME and the XDG folders
// inside `home`, and no system bus, so the host cannot reach an mDNS daemon
// and nothing it announces leaves the machine. No X display either, unless
// the test gives its own: the test desktop's is shared by every test.
inline std::map<std::string, std::string> privateHostEnvironment(const std::filesystem::path& home,
                                                                 std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> environment{
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (home / "no-system-bus").string()},
        {"DISPLAY", ""}};
    for (auto& [key, value] : extra) environment[key] = value;
    return environment;
}

#ifdef VELMORA_SOURCE_DIR
// A desktop session of the test's own for a tray application in a private
// home: its X display, its session bus, and a runtime folder (made here, as
// a session would have made it).
inline std::map<std::string, std::string> privateDesktopEnvironment(const std::filesystem::path& home,
                                                                    const std::string& display,
                                                                    const std::string& sessionBus) {
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    return privateHostEnvironment(home, {{"DISPLAY", display},
                                         {"XDG_SESSION_TYPE", "x11"},
                                         {"WAYLAND_DISPLAY", ""},
                                         {"XDG_RUNTIME_DIR", (home / "run").string()},
                                         {"DBUS_SESSION_BUS_ADDRESS", sessionBus},
                                         {"LSAN_OPTIONS", "suppressions=" VELMORA_SOURCE_DIR "/tools/lsan.supp"}});
}
#endif

#ifdef VELMORA_HOST_BINARY
// A headless host on the test's own X display, in a private home, that
// approves pairing at once; the test pattern is its picture unless the test
// says otherwise in `extra`.
inline std::vector<std::string> desktopHostArguments(const std::filesystem::path& home,
                                                     const std::vector<std::string>& extra) {
    std::vector<std::string> arguments{"--headless", "--auto-approve", "--port", "0", "--store",
                                       (home / "store").string(), "--relay", "127.0.0.1:9", "--name", "Test Desk"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}
inline std::map<std::string, std::string> desktopHostEnvironment(const std::string& display,
                                                                 const std::filesystem::path& home) {
    return privateHostEnvironment(home, {{"DISPLAY", display}, {"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", ""}});
}
inline ChildProcess startDesktopHost(const std::string& display, const std::filesystem::path& home,
                                     std::vector<std::string> extra = {"--test-pattern"}) {
    return ChildProcess(VELMORA_HOST_BINARY, desktopHostArguments(home, extra), desktopHostEnvironment(display, home));
}
// The same, for a test that keeps the host beside other state.
inline std::unique_ptr<ChildProcess> makeDesktopHost(const std::string& display, const std::filesystem::path& home,
                                                     std::vector<std::string> extra = {"--test-pattern"}) {
    return std::make_unique<ChildProcess>(VELMORA_HOST_BINARY, desktopHostArguments(home, extra),
                                          desktopHostEnvironment(display, home));
}
#endif

// The port of the host's listener, from its "LAN listener ready on port N" line.
// The host takes about 2 s to get there on an idle machine and five times
// as long on a busy one.
inline std::optional<std::uint16_t> listenerPort(ChildProcess& host,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto ready = host.waitForLine("LAN listener ready on port ", timeout);
    if (!ready) return std::nullopt;
    static const std::regex pattern(R"(^\[host\] LAN listener ready on port (\d+)$)");
    std::smatch match;
    if (!std::regex_match(*ready, match, pattern)) return std::nullopt;
    return static_cast<std::uint16_t>(std::stoi(match[1]));
}

// What a running process holds, from /proc.
struct ProcessUsage {
    long rssKiB = 0;
    long threads = 0;
    long descriptors = 0;
};

inline ProcessUsage usageOf(int pid) {
    ProcessUsage usage;
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc / "status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") status >> usage.rssKiB;
        if (key == "Threads:") status >> usage.threads;
        status.ignore(1 << 16, '\n');
    }
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(proc / "fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++usage.descriptors;
    }
    return usage;
}

inline sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A port nobody listens on right now.
inline std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    auto address = loopbackAddress(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Whether something on this machine accepts a connection on the port now.
inline bool acceptsConnections(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const auto address = loopbackAddress(port);
    const bool open = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return open;
}

// Whether something accepts connections on the port, within 20 s.
inline bool waitForListener(std::uint16_t port) {
    for (int i = 0; i < 200; ++i) {
        if (acceptsConnections(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace vel::testing
