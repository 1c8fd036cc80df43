/*
 * Starts the menu self-test and decides what its outcome means for the process, and opens the
 * session-bus way to drive it. A test's lines come back through a finish callback, which writes
 * the report and, when the run is to quit, turns the result into an exit status. Bus calls go
 * through a guard that checks whether the application still lives.
 */
#include "host/diagnostics/menu/MenuChecks.hpp"

#include "host/diagnostics/menu/MenuCheck.hpp"
#include "host/diagnostics/menu/MenuCheckDesktop.hpp"
#include "host/diagnostics/menu/MenuCheckListener.hpp"
#include "host/shell/HostApplication.hpp"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace vel {

void MenuChecks::testMenu(HostApplication& application, std::shared_ptr<Queue> main, const HostConfig& config,
                          std::shared_ptr<const bool> alive, const std::filesystem::path& folder, bool quitWhenDone) {
    // Runs after this method has returned, so it holds copies of the folder and the display
    // number, not references.
    auto finish = [folder, quitWhenDone, display = config.menuTestDisplay](std::vector<std::string> lines) {
        const bool written = MenuCheck::writeReport(lines, folder);
        if (!quitWhenDone) return;
        // A test that found nothing to click, or a report nobody can read,
        // did not do its job: a script must not take it for a pass.
        std::optional<std::string> failure;
        // The size is checked first, since front() needs a line to look at. This case wins over a
        // failed write, so a run that did neither reports the missing icon.
        if (lines.size() == 1 && lines.front() == MenuCheckLines::noIcon(display))
            failure = "the menu self-test could not run: " + lines.front();
        else if (!written)
            failure = "couldn't write the menu self-test's report into " + folder.string();
        if (failure) std::fprintf(stderr, "Velmora Host: %s\n", failure->c_str());
        // Ends the Qt event loop with this status: 0 when the report was written and something
        // could be clicked, 1 otherwise.
        QCoreApplication::exit(failure ? 1 : 0);
    };
    MenuCheck::test(std::move(main), config.menuTestDisplay, config.menuTestWarmup,
                    menuCheckHooks(application, std::move(alive), std::move(finish)));
}

std::shared_ptr<void> MenuChecks::listen(HostApplication& application, std::shared_ptr<Queue> main,
                                         std::shared_ptr<const bool> alive) {
    const auto folder = MenuCheckListener::folder(std::getenv(MenuCheckListener::environmentVariable));
    // Without a report folder no listener is made, and the caller gets a null handle.
    if (!folder) return nullptr;
    // The flag is read when the action runs, not when it is wrapped: the actions hold the
    // application by reference, and a call may arrive after it is gone. The shared pointer keeps
    // the flag itself readable until then.
    const auto whileAlive = [alive](std::function<void()> action) {
        return [alive, action = std::move(action)] {
            if (*alive) action();
        };
    };
    return std::make_shared<MenuCheckListener>(
        std::move(main),
        MenuCheckListener::Actions{
            .menuTest = whileAlive([&application, folder = *folder] { application.runMenuCheck(folder, false); }),
            .showWindow = whileAlive([&application] { application.reopen(); }),
            .openMenu = whileAlive([&application] { application.openMenu(); }),
            .closeMenu = whileAlive([&application] { application.popover().close(); }),
            .closeWindow = whileAlive([] { closeFirstTitledWindow(); }),
        });
}

int runMenuCheckWithoutDisplay(const HostConfig& config) {
    // The write's result is ignored, as the run counts as failed either way.
    if (config.menuTest) MenuCheck::writeReport({MenuCheckLines::noIcon(config.menuTestDisplay)}, *config.menuTest);
    std::cerr << "Velmora Host: the menu self-test could not run: no X display to click in" << std::endl;
    return 1;
}

}  // namespace vel
