/*
 * Decides from the two WM_CLASS strings of a window whether it is one of an application's own.
 */
#include "platform/apps/AppWindows.hpp"

#include <filesystem>

namespace vel {

bool windowBelongsTo(const InstalledApp& app, const std::string& program, std::string_view instance,
                     std::string_view windowClass) {
    if (instance.empty() && windowClass.empty()) return false;
    // A non-empty StartupWMClass settles the answer both ways: a mismatch returns false here and
    // never reaches the looser name comparison below.
    if (auto startup = app.entry.string("StartupWMClass"); startup && !startup->empty()) {
        return *startup == windowClass || *startup == instance;
    }
    const auto programName = std::filesystem::path(program).filename().string();
    for (std::string_view name : {std::string_view(app.id), std::string_view(programName)}) {
        if (name.empty()) continue;
        if (equalIgnoringASCIICase(name, windowClass) || equalIgnoringASCIICase(name, instance)) return true;
    }
    return false;
}

}  // namespace vel
