#pragma once

#include "host/engine/EngineTypes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "platform/display/DisplayModes.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

// The displays the phone picks from, named as their owner knows them: the
// main display first, then by identifier; at most 16.
std::vector<ListedDisplay> nameDisplays(std::vector<ActiveDisplay> displays);

// This computer's active displays. Lives on the engine queue; asks the
// display server each time, so it follows displays plugged in or out.
class DisplayList {
public:
    static constexpr std::size_t mostDisplays = 16;

    DisplayList(std::shared_ptr<Queue> queue, std::shared_ptr<DisplayModes> modes)
        : queue_(std::move(queue)), modes_(std::move(modes)) {}

    std::vector<ListedDisplay> list() {
        VEL_ON_QUEUE(*queue_);
        return nameDisplays(modes_->activeDisplays());
    }
    std::optional<std::uint32_t> mainDisplay() {
        VEL_ON_QUEUE(*queue_);
        const auto listed = list();
        if (listed.empty()) return std::nullopt;
        return listed.front().descriptor.id;
    }

private:
    std::shared_ptr<Queue> queue_;
    std::shared_ptr<DisplayModes> modes_;
};

}  // namespace vel
