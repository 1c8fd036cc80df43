#pragma once

#include "host/engine/HostConfig.hpp"
#include "host/engine/HostEngine.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace vel {

// The two ways the host runs with Qt: a diagnostic picture of the popover
// (no display needed), and the tray application on an X11 desktop. Both on
// the main thread, before anything else of the host exists.

// --menu-snapshot: writes the popover's three pictures into `folder` (none
// when it does not exist) and gives the exit status, always 0; the caller
// checks what was written.
int runMenuSnapshot(const std::filesystem::path& folder);
// --anywhere-snapshot: the router status views' six pictures, likewise.
int runAwaySnapshots(const std::filesystem::path& folder);
// --setup-snapshot: the setup window's five pictures, likewise.
int runSetupSnapshots(const std::filesystem::path& folder);
// --room-snapshot: the no-tray notice's two pictures, likewise.
int runRoomSnapshot(const std::filesystem::path& folder);

// Whether an X display can be reached, so the tray application can run.
bool desktopAvailable();

// --menu-test where no X display can be reached: there is no icon to
// click, which the report says in its one line and standard error in
// another; exit status 1.
int runMenuCheckWithoutDisplay(const HostConfig& config);
// The production back ends, made on the given main queue; the application
// adds its own (the cover's windows, the cloud folder, notifications).
using MakeServices = std::function<HostEngine::Services(std::shared_ptr<Queue> main)>;
// The tray application until it quits; gives the exit status.
int runApplication(const HostConfig& config, const MakeServices& makeServices);

}  // namespace vel
