#pragma once

#include "host/cover/CoverController.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

class Queue;

// The cover of a desktop host: the cover windows (made now, on the main
// thread, and let go there), a watch on local input and an emergency lock of
// its own, on its own bus connections, needing neither the engine queue nor
// the injector (with dry-run input it prints the lock chord instead). The
// factory hands the windows to the one controller the engine makes; call on
// the main thread, with a QApplication on the xcb platform.
std::function<CoverController::Parts()> makeDesktopCoverParts(std::shared_ptr<Queue> main, bool dryRunInput,
                                                              std::optional<std::string> display = std::nullopt);

}  // namespace vel
