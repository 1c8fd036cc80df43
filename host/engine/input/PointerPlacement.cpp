/*
 * Looks up the bounds of the newly shared display and of the one before, and passes both to the
 * injector; an unlisted target moves nothing.
 */
#include "host/engine/input/PointerPlacement.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/protocol/messages/DisplayDescriptor.hpp"

namespace vel {

void PointerPlacement::place(std::optional<std::uint32_t> display, std::optional<std::uint32_t> previous) {
    VEL_ON_QUEUE(*queue_);
    if (testPattern_ || display == DisplayDescriptor::allDisplays) return;
    const auto displays = displays_.list();
    const auto bounds = [&](std::optional<std::uint32_t> id) -> std::optional<Rect> {
        for (const auto& d : displays) {
            if (id ? d.descriptor.id == *id : d.descriptor.isMain) return d.bounds;
        }
        return std::nullopt;
    };
    const auto target = bounds(display);
    if (!target) return;
    // An empty `previous` must not reach the lookup, which would take it for the main display.
    const auto before =
        previous && *previous != DisplayDescriptor::allDisplays ? bounds(previous) : std::optional<Rect>();
    injector_.placePointer(*target, before);
}

}  // namespace vel
