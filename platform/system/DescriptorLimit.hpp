#pragma once

#include <cstdint>

namespace vel {

// Raises this process's soft limit on open descriptors to its hard limit,
// so that many phones and transfers at once do not run the host out of
// descriptors long before the system would. Returns the soft limit in
// force afterwards (the old one when it could not be raised). Called once at
// start.
std::uint64_t raiseDescriptorLimit();

}  // namespace vel
