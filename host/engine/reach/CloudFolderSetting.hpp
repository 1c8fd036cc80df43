#pragma once

#include "kit/reach/CloudDirectory.hpp"
#include "platform/system/UserDefaults.hpp"

#include <memory>

namespace vel {

// The user default naming the folder the host's record is kept in.
inline constexpr const char* cloudFolderKey = "cloudFolder";

// The cloud directory an application-mode host hands its engine: the
// folder the user chose, or none chosen (which the status then asks for).
std::shared_ptr<CloudDirectory> makeCloudFolderDirectory(const UserDefaults& defaults);

}  // namespace vel
