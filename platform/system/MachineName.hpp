#pragma once

#include <optional>
#include <string>

namespace vel {

// The name people know this computer by: systemd-hostnamed's pretty name,
// else the static host name; none when neither can be read. Blocks for at
// most about a second when the system bus does not answer.
std::optional<std::string> machineName();

}  // namespace vel
