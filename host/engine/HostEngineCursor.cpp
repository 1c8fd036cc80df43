// The pointer for the streaming phone: its position as fractions of the
// shared display, polled 30 times a second and sent when it moved, and its
// picture, sent whenever the pointer-shape watcher reports a new one.

#include "host/engine/HostEngine.hpp"

#include "host/media/CursorShapeWatcher.hpp"
#include "kit/protocol/CursorPosition.hpp"

#include <cmath>

namespace vel {

namespace {

constexpr double firstTick = 0.1;
constexpr double tickInterval = 1.0 / 30;
constexpr double margin = 0.05;       // a pointer this far beyond the display still counts as on it
constexpr double smallestMove = 0.0005;  // of the display; less is not worth a message

}  // namespace

void HostEngine::startCursorTimer() {
    cursorTimer_.cancel();
    std::weak_ptr<HostEngine> weak = weak_from_this();
    cursorTimer_ = queue_->every(seconds(firstTick), seconds(tickInterval), [weak] {
        if (auto engine = weak.lock()) engine->sendCursorPosition();
    });
}

void HostEngine::stopCursorTimer() {
    cursorTimer_.cancel();
    cursorTimer_ = {};
    lastCursor_.reset();
}

void HostEngine::sendCursorPosition() {
    if (!streaming_ || !services_.pointerLocation) return;
    const auto location = services_.pointerLocation();
    if (!location) return;
    const auto bounds = media_->displayBounds();
    if (!(bounds.width > 0 && bounds.height > 0)) return;
    const auto x = static_cast<float>((location->x - bounds.minX()) / bounds.width);
    const auto y = static_cast<float>((location->y - bounds.minY()) / bounds.height);
    const auto inside = [](double v) { return v >= -margin && v <= 1 + margin; };
    // A pointer on another display is not this picture's.
    if (!inside(x) || !inside(y)) return;
    if (lastCursor_ && std::fabs(x - lastCursor_->first) < smallestMove &&
        std::fabs(y - lastCursor_->second) < smallestMove) {
        return;
    }
    lastCursor_ = std::pair(x, y);
    streaming_->channel->sendOnQueue(MessageType::cursor, CursorPosition::encode(x, y));
}

void HostEngine::sendCursorShape(CursorShape shape) {
    enqueue([shape = std::move(shape)](HostEngine& e) {
        if (e.streaming_) e.streaming_->channel->sendOnQueue(MessageType::cursorShape, shape.encoded());
    });
}

void HostEngine::startCursorShapeWatcher() {
    const auto& watcher = services_.cursorShapes;
    if (!watcher) return;
    // Reports come on the watcher's queue and touch nothing of the engine
    // until they land on the engine queue.
    std::weak_ptr<HostEngine> weak = weak_from_this();
    watcher->setOnChange([weak, queue = queue_](CursorShape shape) {
        queue->async([weak, shape = std::move(shape)] {
            if (auto engine = weak.lock()) engine->sendCursorShape(shape);
        });
    });
    watcher->start();
}

void HostEngine::stopCursorShapeWatcher() {
    if (services_.cursorShapes) services_.cursorShapes->stop();
}

void HostEngine::startSessionWatchers() {
    startCursorShapeWatcher();
    startKeyboardLayoutReports();
}

void HostEngine::stopSessionWatchers() {
    stopCursorShapeWatcher();
    setPromptWatch(false);
}

}  // namespace vel
