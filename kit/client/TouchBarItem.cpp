/*
 * Translates a button's texts once, while it is constructed.
 */
#include "kit/client/TouchBarItem.hpp"

#include "kit/base/VelText.hpp"

#include <utility>

namespace vel {

// Members initialise in declaration order, so title must stay declared before label; this->title
// is the translated member, plain title the untranslated parameter.
TouchBarItem::TouchBarItem(std::string symbol, const std::string& title, std::vector<InputEvent> events,
                           const std::optional<std::string>& label)
    : symbol(std::move(symbol)),
      title(VelText::translate(title)),
      label(label ? VelText::translate(*label) : this->title),
      events(std::move(events)) {}

}  // namespace vel
