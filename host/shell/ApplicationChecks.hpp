#pragma once

#include "host/engine/HostConfig.hpp"
#include "kit/base/Queue.hpp"

#include <filesystem>
#include <memory>

namespace vel {

class HostApplication;

// The self-tests that run inside the tray application: the menu self-test
// and the session-bus door through which other programs of this user drive
// it. The shell knows them only through this; the application's wiring
// hands in the real ones, and an application given none runs none. Main
// queue; `alive` turns false when the application goes.
class ApplicationChecks {
public:
    virtual ~ApplicationChecks() = default;

    // One menu self-test of `application` reporting into `folder`; the
    // command-line form ends the application once the report is written.
    virtual void testMenu(HostApplication& application, std::shared_ptr<Queue> main, const HostConfig& config,
                          std::shared_ptr<const bool> alive, const std::filesystem::path& folder,
                          bool quitWhenDone) = 0;
    // The door, when the environment asks for one; held as long as the
    // application runs. None when it does not.
    virtual std::shared_ptr<void> listen(HostApplication& application, std::shared_ptr<Queue> main,
                                         std::shared_ptr<const bool> alive) = 0;
};

}  // namespace vel
