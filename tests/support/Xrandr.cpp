/*
 * Runs the system's xrandr as a child process with DISPLAY set to the given server, waits up to 20
 * seconds for it, and writes the command line to standard error unless it ended with status 0.
 */
#include "tests/support/Xrandr.hpp"

#include "tests/support/ChildProcess.hpp"

#include <chrono>
#include <iostream>

namespace vel::testing {

bool runXrandr(const std::string& display, const std::vector<std::string>& arguments) {
    ChildProcess tool("/usr/bin/xrandr", arguments, {{"DISPLAY", display}});
    const auto status = tool.wait(std::chrono::seconds(20));
    // An empty status, from a signal or the time limit, is unequal to 0 too.
    if (status == 0) return true;
    std::string command = "xrandr";
    for (const auto& argument : arguments) command += " " + argument;
    std::cerr << command << " on " << display << ": "
              << (status                      ? "exit status " + std::to_string(*status)
                  : tool.terminatedBySignal ? "killed by signal " + std::to_string(*tool.terminatedBySignal)
                                              : std::string("did not end within 20 s"))
              << std::endl;
    return false;
}

}  // namespace vel::testing
