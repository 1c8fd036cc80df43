/*
 * Builds the host's cloud directory from the user's default; a missing or empty value still gives
 * a directory, one with no folder.
 */
#include "host/engine/reach/CloudFolderSetting.hpp"

#include "kit/reach/FolderCloudDirectory.hpp"

namespace vel {

std::shared_ptr<CloudDirectory> makeCloudFolderDirectory(const UserDefaults& defaults) {
    std::optional<std::filesystem::path> folder;
    if (auto text = defaults.text(cloudFolderKey); text && !text->empty()) folder = std::filesystem::path(*text);
    return std::make_shared<FolderCloudDirectory>(std::move(folder));
}

}  // namespace vel
