#pragma once

#include "host/engine/HostConfig.hpp"
#include "host/engine/HostEngine.hpp"
#include "host/hooks/TestHooks.hpp"

#include <memory>

namespace vel {

// The one place that names the real back ends: X11, D-Bus, Avahi, the
// router, the files on this computer. Called on the main thread before the
// engine exists.

// The production back ends for `config`, on the given main queue, with the
// fakes that `hooks` name in place of the real ones.
HostEngine::Services standardServices(const HostConfig& config, const TestHooks& hooks, std::shared_ptr<Queue> main);
// The picture and sound of this build: the test pattern when the
// configuration asks for it (holding its picture when `hooks` say so),
// else the screen.
std::shared_ptr<MediaSource> standardMediaSource(const HostConfig& config, const TestHooks& hooks = {});

}  // namespace vel
