#pragma once

// What the tests under tools/router-namespace share: the router's
// namespace, commands run there, and sockets made there.

#include "kit/base/UniqueFd.hpp"

#include <fcntl.h>
#include <sched.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vel::testing {

inline constexpr const char* routerAddress = "192.168.213.1";
inline constexpr const char* hostAddress = "192.168.213.2";

// Set by tools/router-namespace; the tests refuse to run without it, so
// that nothing they send can reach a real router.
inline const char* routerNamespace() { return std::getenv("VELMORA_ROUTER_NETNS"); }

// Runs a shell command of the test's own; its exit status.
inline int shell(const std::string& command) { return std::system(command.c_str()); }
inline int inRouter(const std::string& command) { return shell("ip netns exec velrouter " + command); }

// What a command of the test's own prints.
inline std::string output(const std::string& command) {
    std::string text;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return text;
    std::array<char, 4096> buffer{};
    while (const auto n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) text.append(buffer.data(), n);
    return text;
}

// Makes a socket inside the router's namespace: `make` runs on a thread
// that has entered it, and the socket stays there whoever uses it later.
inline UniqueFd socketInRouter(const std::function<UniqueFd()>& make) {
    UniqueFd made;
    std::thread([&] {
        const UniqueFd space(::open(routerNamespace(), O_RDONLY | O_CLOEXEC));
        if (!space || ::setns(space.get(), CLONE_NEWNET) != 0) return;
        made = make();
    }).join();
    return made;
}

}  // namespace vel::testing
