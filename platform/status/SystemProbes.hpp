#pragma once

#include "kit/mac/MacStatus.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace vel {

// Busy and total scheduler ticks over all processors since boot.
struct CpuSample {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
    bool operator==(const CpuSample&) const = default;
};

// This computer's own figures for the widgets, read from the kernel's files
// below `root` ("/" in the host; tests point it at a fake tree). Each is a
// plain read without state: any thread, no failure beyond an absent value.

// Bytes free for the user's files and in all on the volume of `home` (the
// user's files live there; "/" may be a small system volume).
std::optional<std::pair<std::int64_t, std::int64_t>> storageCapacity(const std::filesystem::path& home);
// The machine's model name as the firmware gives it; none when empty.
std::optional<std::string> hardwareModel(const std::filesystem::path& root);
// The first system battery (a mouse's or a headset's is not this
// computer's); none without one.
std::optional<MacStatus::Battery> batteryInfo(const std::filesystem::path& root);
// The processors' tick counts from the first line of /proc/stat.
std::optional<CpuSample> cpuTicks(const std::filesystem::path& root);
// Memory in use, 0 … 1, from /proc/meminfo.
std::optional<double> memoryPressure(const std::filesystem::path& root);

}  // namespace vel
