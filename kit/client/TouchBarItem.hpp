#pragma once

#include "kit/protocol/messages/InputEvent.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vel {

// One button of the strip above the drawn keyboard. A plain value, safe to
// copy and share between threads.
struct TouchBarItem {
    std::string symbol;  // an image of the phone's symbol set, such as "chevron.left"
    std::string title;   // the action's full name, translated
    std::string label;   // the short caption, translated; empty: the symbol alone
    std::vector<InputEvent> events;  // sent in order on a tap; may be empty

    // The title, and the label when given, pass through `VelText::translate`
    // now; without a label the caption is the translated title.
    TouchBarItem(std::string symbol, const std::string& title, std::vector<InputEvent> events,
                 const std::optional<std::string>& label = std::nullopt);

    bool operator==(const TouchBarItem&) const = default;
};

}  // namespace vel
