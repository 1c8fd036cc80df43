#pragma once

#include "kit/protocol/messages/ClientInfo.hpp"

namespace vel {

// The shared display's shape for the streaming phone, as a part that keeps
// it right asks: whether the phone's shape is wanted, whether the display
// has it, and shaping it again. DisplayShaping makes it. Engine queue.
class PhoneShaping {
public:
    virtual ~PhoneShaping() = default;
    virtual bool wantsPhoneShape(const ClientInfo& info) = 0;
    // The shared display has the phone's shape now.
    virtual bool phoneShaped() const = 0;
    // Shapes the display for `info`; true when it changed, so the capture
    // restarts.
    virtual bool apply(const ClientInfo& info) = 0;
};

}  // namespace vel
