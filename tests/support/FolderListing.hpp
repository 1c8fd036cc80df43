#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vel::testing {

// The names directly in `folder`, hidden ones included.
inline std::set<std::string> folderListing(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// The copies of the document `stem` kept aside in `folder`
// ("<stem>.damaged-…"), in no set order.
inline std::vector<std::filesystem::path> keptAsideCopies(const std::filesystem::path& folder,
                                                          const std::string& stem) {
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(stem + ".damaged-")) kept.push_back(entry.path());
    return kept;
}

}  // namespace vel::testing
