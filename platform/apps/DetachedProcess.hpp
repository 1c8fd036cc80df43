#pragma once

#include "kit/base/Error.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace vel {

// Why a program could not be started.
class SpawnError : public Error {
public:
    explicit SpawnError(const std::string& description) : Error(description) {}
};

// Starts `arguments[0]` (searched in $PATH when it has no "/") with exactly
// these arguments: no shell ever reads them. The program runs in a session
// of its own in `folder`, with its standard streams on /dev/null, default
// signal handling and none of the host's other descriptors, and is reaped
// by a small thread of its own when it ends, so it outlives nothing of the
// host's and leaves no zombie. Any thread. Throws SpawnError when it cannot
// start (no such program, not executable, no such folder).
void spawnDetached(const std::vector<std::string>& arguments, const std::filesystem::path& folder);

}  // namespace vel
