/*
 * Chooses which application a window belongs to from the names the window gives, asking the given
 * lookup first and falling back to one of those names.
 */
#include "platform/session/FrontApplication.hpp"

namespace vel {

std::optional<FrontAppInfo> frontAppOf(const std::optional<std::string>& applicationID,
                                       const std::optional<std::string>& wmInstance,
                                       const std::optional<std::string>& wmClass, const DesktopEntryLookup& lookup) {
    std::vector<std::string> names;
    for (const auto* name : {&applicationID, &wmClass, &wmInstance}) {
        if (*name && !(*name)->empty()) names.push_back(**name);
    }
    if (names.empty()) return std::nullopt;
    if (lookup) {
        if (auto app = lookup(names)) return FrontAppInfo{app->id, app->name};
    }
    // No entry: the window's own class names it, so the phone still sees which.
    const std::string& known = wmClass && !wmClass->empty() ? *wmClass : names.front();
    // With ID "org.a.B", class "Bee" and no entry, both id and name become "Bee"; without a class
    // they become "org.a.B".
    return FrontAppInfo{known, known};
}

}  // namespace vel
