#pragma once

#include <string>
#include <vector>

namespace vel::testing {

// Runs xrandr with `arguments` on `display`; true when it succeeded. A
// failure is told on standard error with how it ended, so a test that
// fails on it shows whether the tool refused or never finished.
bool runXrandr(const std::string& display, const std::vector<std::string>& arguments);

}  // namespace vel::testing
