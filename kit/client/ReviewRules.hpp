#pragma once

#include "kit/base/DateText.hpp"
#include "kit/base/VelJSON.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vel {

// When to ask the user for a rating: after enough sessions that showed the
// Mac long enough, over enough days, at most once per app version and not
// again within 120 days. A value the phone app keeps and stores; it reads no
// clock (the caller gives `now`).
//
// Stored form: "goodSessions" (integer, required), and "firstGoodSession",
// "lastAsked", "lastAskedVersion" only when present; other keys are ignored.
struct ReviewRules {
    static constexpr std::int64_t sessionsNeeded = 3;
    static constexpr double minimumSession = 180;  // seconds of picture
    static constexpr std::chrono::seconds daysOfUseNeeded{172'800};
    static constexpr std::chrono::seconds gapBetweenAsks{10'368'000};

    std::int64_t goodSessions = 0;
    std::optional<Date> firstGoodSession;
    std::optional<Date> lastAsked;
    std::optional<std::string> lastAskedVersion;

    // Records a session that showed the picture for `pictureFor` seconds
    // (none when it showed none); true when the app should ask now. Never
    // touches the ask fields: only `asked` does.
    bool sessionEnded(std::optional<double> pictureFor, bool byUser, std::string_view version, Date now);
    // The app showed the prompt.
    void asked(std::string_view version, Date now);

    bool operator==(const ReviewRules&) const = default;

    Json toJSON() const;
    // Throws JSONError for a missing or mistyped key.
    static ReviewRules fromJSON(const Json& json);
};

}  // namespace vel
