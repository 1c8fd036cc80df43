#pragma once

#include <optional>
#include <string>

namespace vel {

class DbusBus;

// The name people know this computer by: systemd-hostnamed's pretty name
// on the `system` bus, else its static host name, else the kernel's host
// name; none when none can be read. Blocks for at most about a second per
// question when the bus does not answer.
std::optional<std::string> machineName(DbusBus& system);

}  // namespace vel
