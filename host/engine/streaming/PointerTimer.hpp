#pragma once

#include "host/engine/session/PhoneLink.hpp"
#include "kit/base/Geometry.hpp"
#include "kit/base/Queue.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vel {

// The pointer's position for the streaming phone, as fractions of the
// shared display: polled 30 times a second and sent when it moved. Lives on
// the engine queue; the timer holds it weakly and stop() (or its end)
// cancels the timer.
class PointerTimer : public std::enable_shared_from_this<PointerTimer> {
public:
    // Where the pointer is, in global display coordinates; none while that
    // cannot be known.
    using Location = std::function<std::optional<Point>()>;
    // The part of the desktop the picture shows.
    using Bounds = std::function<Rect()>;

    static std::shared_ptr<PointerTimer> make(std::shared_ptr<Queue> queue, Location location, Bounds bounds);
    ~PointerTimer();

    // (Re)starts the polling for `target`; the last position sent is kept.
    void start(std::shared_ptr<PhoneLink> target);
    // Ends the polling and forgets the last position.
    void stop();

private:
    PointerTimer(std::shared_ptr<Queue> queue, Location location, Bounds bounds)
        : queue_(std::move(queue)), location_(std::move(location)), bounds_(std::move(bounds)) {}
    void tick();

    std::shared_ptr<Queue> queue_;
    Location location_;
    Bounds bounds_;
    std::shared_ptr<PhoneLink> target_;
    TimerHandle timer_;
    std::optional<std::pair<float, float>> last_;
};

}  // namespace vel
