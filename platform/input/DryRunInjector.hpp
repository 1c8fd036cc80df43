#pragma once

#include "platform/input/InputInjecting.hpp"

#include <atomic>
#include <string>

namespace vel {

// Prints each event on standard output ("input: …") instead of posting it.
// It has no queue of its own: it prints on the caller's thread.
class DryRunInjector final : public InputInjecting {
public:
    void setTargetBounds(Rect bounds) override { bounds_ = bounds; }
    Rect targetBounds() const override { return bounds_; }
    void post(const InputEvent& event) override;
    void placePointer(Rect rect, std::optional<Rect> previous) override;
    std::int64_t postedCount() const override { return posted_.load(); }

    // The text printed after "input: ".
    static std::string describe(const InputEvent& event);
    static std::string describe(Rect rect);

private:
    Rect bounds_{0, 0, 1440, 900};
    std::atomic<std::int64_t> posted_{0};
};

}  // namespace vel
