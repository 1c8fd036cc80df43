#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstdint>
#include <string>

namespace vel {

// The phone announces a file before its chunks.
struct FileOffer {
    std::uint32_t id = 0;  // the transfer's number on this connection
    std::string name;
    std::int64_t size = 0;  // bytes that will follow

    Json toJSON() const;
    static FileOffer fromJSON(const Json& json);
    bool operator==(const FileOffer&) const = default;
};

// The host's one answer to a transfer.
struct FileResult {
    std::uint32_t id = 0;
    bool ok = false;
    std::string detail;  // the saved name, or why it failed

    Json toJSON() const;
    static FileResult fromJSON(const Json& json);
    bool operator==(const FileResult&) const = default;
};

}  // namespace vel
