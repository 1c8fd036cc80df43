#pragma once

#include "ScriptPlayer.hpp"

#include "kit/client/DirectTouchEngine.hpp"
#include "kit/client/PinchZoomStepper.hpp"
#include "kit/client/TrackpadEngine.hpp"

#include <functional>
#include <string_view>

namespace vel::tool {

// The touch lines of a script, played through the real touch engines:
//   settings JSON              the trackpad settings' stored form, read strictly
//   trackpad | direct W H      which engine takes the following touch lines;
//                              the direct view W x H shows the whole display
//   down ID X Y T, move ID X Y T, up ID X Y T, cancel ID T
// Gestures are taken as the phone app takes them: a trackpad pinch zooms the
// Mac's window in steps, a pinch on the picture only magnifies the phone's
// own view (nothing is sent), every other gesture sends its default chords.
// The trackpad engine plays first; both start with default settings.
//
// Owned by its ScriptPlayer and driven from the player's thread. Its
// callbacks run inside the step or tick that causes them. A line that does
// not parse throws ScriptLineError; playing never fails.
class TouchLines final : public ScriptLines {
public:
    using Send = std::function<void(const InputEvent&)>;
    using Feedback = std::function<void(TouchFeedback)>;

    TouchLines(Send send, Feedback feedback);

    std::vector<std::string> keywords() const override;
    ScriptStep parse(const ScriptLine& line) override;
    bool needsTicks() const override;
    void tick(double time) override;

private:
    enum class Target { trackpad, direct };
    void began(std::int64_t id, Point at, double time);
    void moved(std::int64_t id, Point to, double time);
    void ended(std::int64_t id, Point at, double time);
    void cancelled(std::int64_t id, double time);

    Send send_;
    Feedback feedback_;
    TrackpadEngine trackpad_;
    DirectTouchEngine direct_;
    PinchZoomStepper zoom_;
    Target target_ = Target::trackpad;
};

std::string_view name(TouchFeedback feedback);

}  // namespace vel::tool
