#include "kit/client/WhatsNewRules.hpp"

#include "kit/base/Graphemes.hpp"
#include "kit/client/AppVersion.hpp"

namespace vel::WhatsNewRules {

bool becomesDue(std::string_view feature, std::string_view current, std::optional<std::string_view> lastRun,
                bool hasHistory, std::optional<std::string_view> seen) {
    if (seen && canonicallyEqual(*seen, feature)) return false;
    // Not in this build yet.
    if (AppVersion::isNewer(feature, current)) return false;
    // A new user sees none of the notices; an updating one sees what arrived
    // since the previous run.
    if (lastRun) return AppVersion::isNewer(feature, *lastRun);
    return hasHistory;
}

}  // namespace vel::WhatsNewRules

