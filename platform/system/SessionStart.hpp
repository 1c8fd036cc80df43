#pragma once

#include <optional>

namespace vel {

class DbusBus;

// Seconds since this user's graphical session began, from logind on the
// `system` bus: the session of this process, else the user's display
// session. None when logind cannot tell. Blocking (each question waits at
// most the bus's call time-out); call it once at launch.
std::optional<double> secondsSinceSessionStart(DbusBus& system);

}  // namespace vel
