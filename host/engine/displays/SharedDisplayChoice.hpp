#pragma once

#include "kit/protocol/messages/ClientInfo.hpp"

#include <cstdint>
#include <optional>

namespace vel {

// Which display a phone's request shares. The picture answers (it knows the
// displays and the one it shows now); the parts that shape that display or
// put the pointer on it ask. Engine queue.
class SharedDisplayChoice {
public:
    virtual ~SharedDisplayChoice() = default;
    // None means the main display.
    virtual std::optional<std::uint32_t> displayToShare(const ClientInfo& info) const = 0;
};

}  // namespace vel
