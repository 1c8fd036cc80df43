#pragma once

#include <optional>

namespace vel {

// Seconds since this user's graphical session began, from logind: the
// session of this process, else the user's display session. None when
// logind cannot tell within 1 s. Blocking; call it once at launch.
std::optional<double> secondsSinceSessionStart();

}  // namespace vel
