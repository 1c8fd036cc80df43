#pragma once

#include "kit/protocol/messages/InputEvent.hpp"

#include <string>
#include <string_view>
#include <vector>

// How dictated text reaches the Mac: pure rules, called on the phone app's
// main thread; they keep nothing and never fail.
namespace vel::DictationText {

// `chunk` as it must be appended after `after`, the text already typed: with
// a leading space when two words would otherwise run together, without one
// after an opening bracket or before punctuation. The text before is never
// changed. Characters are whole user-perceived characters.
std::string joined(std::string_view after, std::string_view chunk);

// The events that type `text` on the Mac: each line as a `text` event, a
// press and release of Return between lines (CR LF counts as one line break).
std::vector<InputEvent> events(std::string_view text);

}  // namespace vel::DictationText
