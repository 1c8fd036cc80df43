#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vel {

// Starts a detached shell that waits until process `pid` has gone, polling
// every 0.2 s, and then runs `executable` afresh with `arguments`. All reach
// the shell as positional arguments, never as script text. Gives whether
// the shell started; the caller quits either way.
bool startRelaunch(const std::filesystem::path& executable, const std::vector<std::string>& arguments, pid_t pid);

// This process's own executable (/proc/self/exe resolved).
std::filesystem::path ownExecutable();

// This process's command line, its program's name first.
std::vector<std::string> ownCommandLine();

// The options of `commandLine` (past the program's name) for a relaunch
// that keeps them. A relaunch is the user's own doing, never a start at
// login, so that flag is left out.
std::vector<std::string> relaunchArguments(const std::vector<std::string>& commandLine);

}  // namespace vel
