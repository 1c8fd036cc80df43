#include "kit/client/ReviewRules.hpp"

#include "kit/base/Graphemes.hpp"

#include <limits>

namespace vel {
namespace {

// Time from `from` to `to`, saturated rather than overflowing for dates no
// calendar holds.
std::chrono::seconds elapsed(Date from, Date to) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(to.time_since_epoch().count(), from.time_since_epoch().count(), &out))
        out = to > from ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return std::chrono::seconds(out);
}

}  // namespace

bool ReviewRules::sessionEnded(std::optional<double> pictureFor, bool byUser, std::string_view version, Date now) {
    // Written so that a time that is not a number counts as too short.
    if (!pictureFor || !(*pictureFor >= minimumSession)) return false;
    if (goodSessions < std::numeric_limits<std::int64_t>::max()) ++goodSessions;
    if (!firstGoodSession) firstGoodSession = now;
    // A session the app or the network ended is no moment to interrupt.
    if (!byUser || goodSessions < sessionsNeeded) return false;
    if (elapsed(*firstGoodSession, now) < daysOfUseNeeded) return false;
    if (lastAskedVersion && canonicallyEqual(*lastAskedVersion, version)) return false;
    if (!lastAsked) return true;
    return elapsed(*lastAsked, now) >= gapBetweenAsks;
}

void ReviewRules::asked(std::string_view version, Date now) {
    lastAsked = now;
    lastAskedVersion = std::string(version);
}

Json ReviewRules::toJSON() const {
    return JsonObjectWriter()
        .set("goodSessions", goodSessions)
        .set("firstGoodSession", firstGoodSession)
        .set("lastAsked", lastAsked)
        .set("lastAskedVersion", lastAskedVersion)
        .take();
}

ReviewRules ReviewRules::fromJSON(const Json& json) {
    const JsonObjectReader reader(json);
    ReviewRules rules;
    rules.goodSessions = reader.required<std::int64_t>("goodSessions");
    rules.firstGoodSession = reader.optional<Date>("firstGoodSession");
    rules.lastAsked = reader.optional<Date>("lastAsked");
    rules.lastAskedVersion = reader.optional<std::string>("lastAskedVersion");
    return rules;
}

}  // namespace vel
