/*
 * Polls the pointer on the engine queue and sends the phone its place on the shared display as two
 * fractions. start() replaces an earlier timer, and each tick asks for the location and the bounds
 * again, so a changed display is followed without a restart. A position goes out only if it lies
 * on the display and differs enough from the last one sent.
 */
#include "host/engine/streaming/PointerTimer.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/protocol/messages/CursorPosition.hpp"

#include <cmath>

namespace vel {

namespace {

constexpr double firstTick = 0.1;
constexpr double tickInterval = 1.0 / 30;
constexpr double margin = 0.05;          // a pointer this far beyond the display still counts as on it
constexpr double smallestMove = 0.0005;  // of the display; less is not worth a message

}  // namespace

std::shared_ptr<PointerTimer> PointerTimer::make(std::shared_ptr<Queue> queue, Location location, Bounds bounds) {
    return std::shared_ptr<PointerTimer>(new PointerTimer(std::move(queue), std::move(location), std::move(bounds)));
}

PointerTimer::~PointerTimer() { timer_.cancel(); }

void PointerTimer::start(std::shared_ptr<PhoneLink> target) {
    VEL_ON_QUEUE(*queue_);
    timer_.cancel();
    target_ = std::move(target);
    std::weak_ptr<PointerTimer> weak = weak_from_this();
    timer_ = queue_->every(seconds(firstTick), seconds(tickInterval), [weak] {
        if (auto pointer = weak.lock()) pointer->tick();
    });
}

void PointerTimer::stop() {
    VEL_ON_QUEUE(*queue_);
    timer_.cancel();
    timer_ = {};
    target_.reset();
    // Otherwise a pointer still resting at the old place would not be sent after the next start().
    last_.reset();
}

void PointerTimer::tick() {
    VEL_ON_QUEUE(*queue_);
    if (!target_ || !location_) return;
    const auto location = location_();
    if (!location) return;
    const auto bounds = bounds_();
    // The negated test refuses a NaN size as well as an empty display, before the divisions.
    if (!(bounds.width > 0 && bounds.height > 0)) return;
    // With a display 1920 wide that begins at x 1920, a pointer at 2880 gives 0.5.
    const auto x = static_cast<float>((location->x - bounds.minX()) / bounds.width);
    const auto y = static_cast<float>((location->y - bounds.minY()) / bounds.height);
    const auto inside = [](double v) { return v >= -margin && v <= 1 + margin; };
    // A pointer on another display is not this picture's.
    if (!inside(x) || !inside(y)) return;
    // Measured from the last position sent, so a slow drift adds up until it is sent.
    if (last_ && std::fabs(x - last_->first) < smallestMove && std::fabs(y - last_->second) < smallestMove) return;
    last_ = std::pair(x, y);
    target_->send(MessageType::cursor, CursorPosition::encode(x, y));
}

}  // namespace vel
