#include "kit/themes/ThemeLook.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace vel {
namespace {

// Identifiers that looks had before they were renamed; a look kept under one
// of them still opens. None is an identifier of the catalogue.
const std::unordered_map<std::string_view, std::string_view>& legacyAliases() {
    static const std::unordered_map<std::string_view, std::string_view> aliases{
        {"platinum", "macintosh"},
        {"home-computer", "apple-iie"},
        {"phosphor", "next"},
        {"mac-portable", "powerbook-100"},
    };
    return aliases;
}

}  // namespace

Theme Theme::named(std::string_view id) {
    // One step only: an alias's target is never looked up again.
    if (const auto alias = legacyAliases().find(id); alias != legacyAliases().end()) id = alias->second;
    for (const auto& look : theme_catalogue::catalogue())
        if (look.id == id) return look;
    return graphite();
}

std::vector<Theme::Group> Theme::groups() {
    std::vector<Group> groups;
    for (const auto& look : theme_catalogue::catalogue()) {
        const std::string title = look.family.empty() ? std::string("More looks") : look.family;
        auto same = [&](const Group& group) {
            return group.title == title && group.years == look.years && group.collection == look.collection;
        };
        if (auto it = std::find_if(groups.begin(), groups.end(), same); it != groups.end())
            it->themes.push_back(look);
        else
            groups.push_back({.title = title, .years = look.years, .collection = look.collection, .themes = {look}});
    }
    return groups;
}

}  // namespace vel
