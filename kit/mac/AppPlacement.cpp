/*
 * Sorts an app's path into a kind of place by its folder and puts that place into words.
 */
#include "kit/mac/AppPlacement.hpp"

namespace vel {

AppPlacement AppPlacement::of(std::string_view appPath, std::string_view home) {
    std::string path(appPath);
    // The closing slash lets the folder itself match, and because the prefixes below end in one
    // too, "Downloads2" is not taken for "Downloads".
    if (path.empty() || path.back() != '/') path += '/';
    if (path.find("/AppTranslocation/") != std::string::npos) return {Kind::downloadedCopy};
    std::string base(home);
    if (!base.empty() && base.back() == '/') base.pop_back();
    const std::pair<const char*, Kind> folders[] = {
        {"Desktop", Kind::desktop}, {"Documents", Kind::documents}, {"Downloads", Kind::downloads}};
    // Tested before "/Volumes/", so a home folder on another disk still reports its Desktop,
    // Documents or Downloads.
    for (const auto& [folder, kind] : folders) {
        if (path.starts_with(base + "/" + folder + "/")) return {kind};
    }
    if (path.starts_with("/Volumes/")) return {Kind::otherDisk};
    return {Kind::fine};
}

std::optional<std::string> AppPlacement::place() const {
    switch (kind) {
        case Kind::fine: return std::nullopt;
        case Kind::desktop: return "your Desktop folder";
        case Kind::documents: return "your Documents folder";
        case Kind::downloads:
        case Kind::downloadedCopy: return "your Downloads folder";
        case Kind::otherDisk: return "a disk image or another disk";
    }
    return std::nullopt;
}

// False for a downloaded copy, even though place() words it the same as Downloads.
bool AppPlacement::originalMovable() const {
    return kind == Kind::desktop || kind == Kind::documents || kind == Kind::downloads;
}

}  // namespace vel
