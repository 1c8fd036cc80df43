#pragma once

#include "kit/base/Bytes.hpp"

#include <chrono>
#include <cstdint>

namespace vel {

// One small JPEG picture of a display, for the phone's display chooser.
struct DisplayPreview {
    // The longer side, in pixels, of the previews the phone asks for.
    static constexpr std::int64_t pixels = 480;
    // How often the host refreshes the previews while they are on.
    static constexpr std::chrono::seconds interval{1};

    std::uint32_t display = 0;  // a DisplayDescriptor id
    Bytes jpeg;

    static Bytes encode(std::uint32_t display, ByteSpan jpeg);
    // Throws ByteReader::Failure below 4 bytes.
    static DisplayPreview decode(ByteSpan payload);

    bool operator==(const DisplayPreview&) const = default;
};

}  // namespace vel
