#pragma once

#include "host/shell/ApplicationChecks.hpp"

namespace vel {

// The tray application's self-tests as the shipped host runs them: the
// menu self-test of --menu-test, and its session-bus door when
// VELMORA_MENU_TEST_LISTEN names a report folder.
class MenuChecks final : public ApplicationChecks {
public:
    void testMenu(HostApplication& application, std::shared_ptr<Queue> main, const HostConfig& config,
                  std::shared_ptr<const bool> alive, const std::filesystem::path& folder, bool quitWhenDone) override;
    std::shared_ptr<void> listen(HostApplication& application, std::shared_ptr<Queue> main,
                                 std::shared_ptr<const bool> alive) override;
};

// --menu-test where no X display can be reached: there is no icon to
// click, which the report says in its one line and standard error in
// another; exit status 1.
int runMenuCheckWithoutDisplay(const HostConfig& config);

}  // namespace vel
