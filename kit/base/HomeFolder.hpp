#pragma once

#include <filesystem>
#include <optional>

namespace vel {

// The user's home folder: $HOME when it is an absolute path, else this
// user's entry in the password database (a service, or a start under
// `env -i`, has no HOME; a relative one would follow the working folder).
// None when neither names an absolute folder.
std::optional<std::filesystem::path> homeFolder();

// One of the user's XDG base folders: $`variable` when it is an absolute
// path (relative values are invalid and ignored), else `inHome` under the
// home folder; none without either.
std::optional<std::filesystem::path> userBaseFolder(const char* variable, const std::filesystem::path& inHome);

}  // namespace vel
