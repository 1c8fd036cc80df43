#pragma once

#include "ScriptPlayer.hpp"

#include "kit/client/KeyboardController.hpp"
#include "kit/keyboard/KeyboardLayout.hpp"

#include <functional>

namespace vel::tool {

// The keyboard lines of a script, played through the phone's own keyboard
// controller and touch bar:
//   keyboard ansi|iso|jis   the drawn laptop keyboard of that shape takes the
//                           following press and release lines (ansi before)
//   press ID T, release ID T
//                           a touch going down or up on the key with that id
//   bar APP N T             a tap on item N (from 1) of the touch bar shown
//                           for the bundle identifier APP ("-" for none)
// Ids and item numbers are checked when the script is read. Nobody takes
// dictation: the dictation key sends its own code.
class KeyboardLines final : public ScriptLines {
public:
    using Send = std::function<void(const InputEvent&)>;

    explicit KeyboardLines(Send send);

    std::vector<std::string> keywords() const override;
    ScriptStep parse(const ScriptLine& line) override;

private:
    Send send_;
    KeyboardController controller_;
    double now_ = 0;  // the script time of the line being played
    // The shape in force where the script is being read.
    KeyboardShape readingShape_ = KeyboardShape::ansi;
};

}  // namespace vel::tool
