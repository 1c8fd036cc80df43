#pragma once

#include "host/app/CommandLine.hpp"

namespace vel {

// What the process does for what the command line asked: prints the help,
// refuses the arguments, draws a snapshot, runs a self-test, or runs the
// host, headless or as the tray application. Main thread, before anything
// else of the host exists; gives the exit status.
int runMode(const CommandLine::Action& action);

}  // namespace vel
