#pragma once

#include <filesystem>
#include <sys/types.h>

namespace vel {

// Starts a detached shell that waits until process `pid` has gone, polling
// every 0.2 s, and then runs `executable` afresh. Both reach the shell as
// positional arguments, never as script text. Gives whether the shell
// started; the caller quits either way.
bool startRelaunch(const std::filesystem::path& executable, pid_t pid);

// This process's own executable (/proc/self/exe resolved).
std::filesystem::path ownExecutable();

}  // namespace vel
