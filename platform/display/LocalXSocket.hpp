#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vel {

// The file a local X server named by `display` (a DISPLAY value) listens
// on: /tmp/.X11-unix/X<N> for ":N", ":N.S", "unix:N" and "unix/<host>:N",
// the path itself for a socket named by its path ("/path/to/socket", with
// or without ".S"). None for a server reached over the network
// ("localhost:N", "host:N", "[::1]:N", "host::N") and for anything that is
// not a display name: such a server is only tried again after pauses.
// A pure function of the text; it looks at no file.
std::optional<std::string> localXSocket(std::string_view display);

}  // namespace vel
