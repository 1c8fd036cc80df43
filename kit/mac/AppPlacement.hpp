#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vel {

// Where an application bundle runs from, as far as the system that guards
// user folders, other disks and translocated downloads cares. Pure.
struct AppPlacement {
    enum class Kind { fine, desktop, documents, downloads, otherDisk, downloadedCopy };
    Kind kind = Kind::fine;

    // Exact, case-sensitive text comparisons; a subfolder counts as its folder.
    static AppPlacement of(std::string_view appPath, std::string_view home);
    // How the prompt names the place; none for `fine`.
    std::optional<std::string> place() const;
    // Only the user's own folders may give up the original after a copy.
    bool originalMovable() const;
    bool operator==(const AppPlacement&) const = default;
};

}  // namespace vel
