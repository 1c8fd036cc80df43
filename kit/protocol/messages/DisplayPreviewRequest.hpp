#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstdint>

namespace vel {

// Starts or stops the host's display previews.
struct DisplayPreviewRequest {
    bool on = false;
    std::int64_t pixels = 0;  // the longer side of each preview

    Json toJSON() const;
    static DisplayPreviewRequest fromJSON(const Json& json);
    bool operator==(const DisplayPreviewRequest&) const = default;
};

}  // namespace vel
