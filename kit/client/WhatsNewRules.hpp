#pragma once

#include <optional>
#include <string_view>

// Whether a feature's what's-new notice should show: a pure rule, no state.
namespace vel::WhatsNewRules {

// `feature` is the version the feature arrived in, `current` the running
// version, `lastRun` the version of the previous run (none when not
// recorded), `hasHistory` whether the user used the app before, `seen` the
// feature version whose notice was already shown.
bool becomesDue(std::string_view feature, std::string_view current, std::optional<std::string_view> lastRun,
                bool hasHistory, std::optional<std::string_view> seen);

}  // namespace vel::WhatsNewRules
