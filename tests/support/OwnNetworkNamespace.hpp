#pragma once

// Tests that change links, addresses and routes, or send to broadcast
// addresses, run inside a network namespace of their own: the test runs
// its own program again under `unshare -rn` (a user namespace too, so it
// works without root), filtered to itself. Nothing it does reaches the
// machine's real network.

#include "tests/support/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace vel::testing {

inline constexpr const char* ownNamespaceVariable = "VELMORA_OWN_NETWORK_NAMESPACE";

// This process is the test's run inside its own namespace.
inline bool inOwnNetworkNamespace() { return std::getenv(ownNamespaceVariable) != nullptr; }

// Runs a shell command inside the namespace; true when it succeeded.
inline bool inNamespace(const std::string& command) { return std::system(command.c_str()) == 0; }

// Why no namespace can be made here; none when one can.
inline std::optional<std::string> whyNoNetworkNamespace() {
    if (::access("/usr/bin/unshare", X_OK) != 0) return "unshare is not installed";
    if (std::system("/usr/bin/unshare -rn /bin/true >/dev/null 2>&1") != 0)
        return "this machine refuses new user and network namespaces (unshare -rn)";
    return std::nullopt;
}

// The current test, run again in its own namespace; its exit status, or
// none when it did not end in time. Its output is shown when it failed.
inline std::optional<int> runCurrentTestInOwnNetworkNamespace(std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    ChildProcess child("/usr/bin/unshare",
                       {"-rn", std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + filter},
                       {{ownNamespaceVariable, "1"}});
    child.drain(timeout);
    const auto status = child.wait(timeout);
    if (status != 0) {
        for (const auto& line : child.linesSeen()) std::cout << "in namespace: " << line << std::endl;
    }
    return status;
}

}  // namespace vel::testing

// At the top of a test that needs a network namespace: outside one, it runs
// the test again inside a new one and ends here with that run's verdict, or
// is skipped with the reason when no namespace can be made.
#define VEL_RUN_IN_OWN_NETWORK_NAMESPACE()                                                  \
    do {                                                                                    \
        if (!::vel::testing::inOwnNetworkNamespace()) {                                     \
            if (const auto why = ::vel::testing::whyNoNetworkNamespace()) GTEST_SKIP() << *why; \
            EXPECT_EQ(::vel::testing::runCurrentTestInOwnNetworkNamespace(), 0);            \
            return;                                                                         \
        }                                                                                   \
    } while (false)
