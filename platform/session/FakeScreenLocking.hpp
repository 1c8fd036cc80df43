#pragma once

#include "platform/session/ScreenLocking.hpp"

#include <memory>

namespace vel {

// For tests: counts the locks asked for in a counter the test keeps. One
// thread at a time.
class FakeScreenLocking final : public ScreenLocking {
public:
    explicit FakeScreenLocking(std::shared_ptr<int> locks = std::make_shared<int>(0)) : locks_(std::move(locks)) {}
    bool lock() override {
        ++*locks_;
        return true;
    }

private:
    std::shared_ptr<int> locks_;
};

}  // namespace vel
