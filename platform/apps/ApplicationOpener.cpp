/*
 * Turns an application id into either a raised window or a new process. A fresh scan resolves the
 * id, the entry's Exec line becomes an argument vector, and only after that are the open windows
 * asked, with the spawn as the last step. Errors from parsing and spawning are rethrown as
 * AppOpenError, so a caller has one type to handle.
 */
#include "platform/apps/ApplicationOpener.hpp"

#include "platform/apps/DesktopExec.hpp"
#include "platform/apps/DetachedProcess.hpp"
#include "platform/apps/InstalledApps.hpp"

namespace vel {

namespace {

std::filesystem::path workingFolder(const InstalledApp& app, const DesktopEnvironment& environment) {
    if (auto path = app.entry.string("Path"); path && !path->empty() && path->front() == '/') {
        // With an error_code the test cannot throw for a folder that is missing or unreadable; the
        // home folder is used instead.
        std::error_code error;
        if (std::filesystem::is_directory(*path, error)) return *path;
    }
    return environment.home;
}

}  // namespace

AppOpening openApplication(std::string_view id, const DesktopEnvironment& environment, AppWindows& windows) {
    const auto apps = scanApplications(environment);
    const auto* app = findApplication(apps, id);
    if (!app) throw AppOpenError(AppOpenError::Code::notListed, std::string(notListedAppDescription));

    std::vector<std::string> arguments;
    try {
        arguments = desktopExecArguments(app->entry.string("Exec").value_or(""),
                                         {.icon = app->entry.string("Icon").value_or(""),
                                          .name = app->name,
                                          .entryPath = app->entryPath.string()});
    } catch (const DesktopExecError& error) {
        throw AppOpenError(AppOpenError::Code::refused, error.description());
    }
    // Taken before the terminal prefix goes in, so window matching sees the application's own
    // program. front() is valid because desktopExecArguments throws instead of returning an empty
    // vector.
    const auto program = arguments.front();
    if (app->entry.boolean("Terminal")) {
        if (!environment.findProgram("x-terminal-emulator")) {
            throw AppOpenError(AppOpenError::Code::refused, "It runs in a terminal, and there is no x-terminal-emulator");
        }
        arguments.insert(arguments.begin(), {"x-terminal-emulator", "-e"});
    }
    if (windows.activate(*app, program)) return AppOpening::activated;
    try {
        spawnDetached(arguments, workingFolder(*app, environment));
    } catch (const SpawnError& error) {
        throw AppOpenError(AppOpenError::Code::couldNotStart, error.description());
    }
    return AppOpening::started;
}

}  // namespace vel
