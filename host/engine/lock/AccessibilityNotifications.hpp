#pragma once

#include <string>

namespace vel {

// The user's notification that a phone is connected but cannot type or
// click here, and its withdrawal. The tray application fills it in; a
// headless host has none. Called on the main queue.
class AccessibilityNotifications {
public:
    virtual ~AccessibilityNotifications() = default;
    virtual void post(const std::string& phoneName) = 0;
    virtual void remove() = 0;
};

}  // namespace vel
