#pragma once

#include "host/engine/HostConfig.hpp"
#include "host/engine/HostEngine.hpp"
#include "host/widgets/HostWindow.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace vel {

class ApplicationChecks;

// The tray application on an X11 desktop, on the main thread before
// anything else of the host exists.

// Whether an X display can be reached, so the tray application can run.
bool desktopAvailable();

// The production back ends, made on the given main queue; the application
// adds its own (the cover's windows, the cloud folder, notifications).
using MakeServices = std::function<HostEngine::Services(std::shared_ptr<Queue> main)>;
// The tray application until it quits, its window made by `makeWindow`,
// running the self-tests of `checks` (none: it runs none); gives the exit
// status.
int runApplication(const HostConfig& config, const MakeServices& makeServices, MakeHostWindow makeWindow,
                   std::shared_ptr<ApplicationChecks> checks);

}  // namespace vel
