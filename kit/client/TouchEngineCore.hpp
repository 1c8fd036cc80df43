#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/client/MultiFingerTracker.hpp"
#include "kit/client/PointerSettings.hpp"
#include "kit/client/TouchFeedback.hpp"
#include "kit/client/TrackedTouch.hpp"
#include "kit/client/TrackpadGesture.hpp"
#include "kit/protocol/messages/InputEvent.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace vel {

// What the trackpad and the direct-touch engine share: the public
// properties, the fingers down, the multi-finger tracker and the way both
// send events, cues and gestures. Not used on its own.
//
// Lives on the phone app's main thread and is driven by it alone: it reads no
// clock and starts no timer. Callbacks run synchronously inside the call that
// causes them and must not call back into the engine.
class TouchEngineCore : private GestureOutlet {
public:
    using Emit = std::function<void(const InputEvent&)>;

    // Read at every event; may be replaced at any time.
    PointerSettings settings;
    // Receives every event.
    Emit emit;
    // The haptic cue to play; none plays nothing.
    std::function<void(TouchFeedback)> onFeedback;
    // Takes gestures instead of their default key chords.
    std::function<void(const TrackpadGesture&)> onGesture;

    // True while a finger is down or momentum runs: the caller then calls
    // tick at its display rate, and may stop once this turns false.
    bool needsTicks() const { return !touches_.empty() || multi_.momentumRunning(); }

protected:
    explicit TouchEngineCore(Emit emit) : emit(std::move(emit)) {}
    ~TouchEngineCore() = default;
    TouchEngineCore(const TouchEngineCore&) = delete;
    TouchEngineCore& operator=(const TouchEngineCore&) = delete;

    GestureOutlet& outlet() { return *this; }
    std::vector<Point> positions() const;
    std::int64_t fingersDown() const { return static_cast<std::int64_t>(touches_.size()); }

    void send(const InputEvent& event) override;
    void fire(const TrackpadGesture& gesture) override;
    void cue(TouchFeedback feedback) override;
    void press(MouseButton button, bool down);
    void click(MouseButton button);

    // Stores a finger that touched down and counts it.
    void store(std::int64_t id, Point at, double time);
    // The ends of a sequence of two or more fingers that `multi_` left
    // unhandled: a right click, or a multi-finger tap.
    void liftedTogether(double duration);

    std::map<std::int64_t, TrackedTouch> touches_;
    MultiFingerTracker multi_;
    double gestureStart_ = 0;
    std::int64_t maxTouches_ = 0;
    double travel_ = 0;  // path of the single finger in this sequence
    bool dragging_ = false;
};

}  // namespace vel
