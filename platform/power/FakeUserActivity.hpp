#pragma once

#include "platform/power/UserActivity.hpp"

#include <atomic>

namespace vel {

// Counts the declarations instead of telling a desktop. Any thread.
class FakeUserActivity final : public UserActivity {
public:
    void declare() override { ++declarations; }
    std::atomic<int> declarations{0};
};

}  // namespace vel
