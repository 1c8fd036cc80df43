/*
 * Walks the setup view through fixed stages, from nothing granted to everything allowed, and
 * writes a PNG of each. The contents are made up here, so the real permissions are neither read
 * nor changed.
 */
#include "host/diagnostics/snapshots/SetupSnapshots.hpp"

#include "host/diagnostics/snapshots/WidgetSnapshot.hpp"
#include "host/shell/SetupView.hpp"

#include <string>
#include <utility>

namespace vel {

void renderSetupSnapshots(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return;
    using State = DownloadsAccess::State;
    // Downloads is left at notAsked until both flags are true; the last two entries then differ
    // only in its answer.
    const std::pair<const char*, SetupContent> states[] = {
        {"setup-none", {false, false, State::notAsked}},  {"setup-one", {true, false, State::notAsked}},
        {"setup-downloads", {true, true, State::notAsked}}, {"setup-denied", {true, true, State::denied}},
        {"setup-done", {true, true, State::allowed}},
    };
    for (const auto& [name, content] : states) {
        SetupView view(content, {});
        writeWidgetSnapshot(view, folder / (std::string(name) + ".png"));
    }
}

}  // namespace vel
