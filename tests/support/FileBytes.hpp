#pragma once

#include "kit/base/FileRead.hpp"

#include <filesystem>
#include <optional>

namespace vel::testing {

// A file's bytes as a test reads them back; none when there is no regular
// file to read.
inline std::optional<Bytes> fileBytes(const std::filesystem::path& path) {
    return readWholeFile(path, 64 * 1024 * 1024).contents();
}

}  // namespace vel::testing
