#pragma once

#include "platform/input/InputInjecting.hpp"

#include <string>

namespace vel {

// Stands in when input cannot be posted on this machine: it drops events and
// says once why.
class UnavailableInjector final : public InputInjecting {
public:
    // Says once, when made, why input cannot be posted.
    explicit UnavailableInjector(std::string reason);
    void setTargetBounds(Rect bounds) override { bounds_ = bounds; }
    Rect targetBounds() const override { return bounds_; }
    void post(const InputEvent& event) override;
    void placePointer(Rect, std::optional<Rect>) override {}
    std::int64_t postedCount() const override { return 0; }

private:
    std::string reason_;
    Rect bounds_{0, 0, 1440, 900};
};

}  // namespace vel
