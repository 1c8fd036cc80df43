#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/protocol/messages/InputEvent.hpp"

#include <cstdint>
#include <optional>

namespace vel {

// Something that turns the phone's input events into input on this
// computer. post() hands the event over and returns at once.
class InputInjecting {
public:
    virtual ~InputInjecting() = default;

    // The display the phone shows, in global display coordinates; absolute
    // pointer positions are fractions of it. Set by the engine before posting.
    virtual void setTargetBounds(Rect bounds) = 0;
    virtual Rect targetBounds() const = 0;
    virtual void post(const InputEvent& event) = 0;
    // Brings the pointer into `rect` when it is outside it.
    virtual void placePointer(Rect rect, std::optional<Rect> previous) = 0;
    virtual std::int64_t postedCount() const = 0;
    // The display server can be reached again (perhaps a new one): what was
    // made for the old one is made anew. Injectors that post nowhere
    // ignore it.
    virtual void reconnect() {}
};

}  // namespace vel
