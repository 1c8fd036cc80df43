#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace vel::testing {

// The names directly in `folder`, hidden ones included.
inline std::set<std::string> folderListing(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

}  // namespace vel::testing
