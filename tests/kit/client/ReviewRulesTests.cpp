/*
 * Drives ReviewRules, AppVersion and WhatsNewRules with fixed versions and made-up times, so no
 * test waits on a real clock. ReviewRules carries state: sessionEnded counts a session and answers
 * whether to ask, while asked is a separate call that records the ask, and later answers depend on
 * both. Its state also has to survive a trip through JSON. The other two keep nothing between
 * calls, so tables of independent cases cover them.
 */
#include "kit/base/VelJSON.hpp"
#include "kit/client/AppVersion.hpp"
#include "kit/client/ReviewRules.hpp"
#include "kit/client/WhatsNewRules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vel;
using namespace std::chrono_literals;

namespace {

// A whole second in UTC, so it reads exactly as 2026-01-10T09:00:00Z in the stored form checked
// below.
const Date start = Date{std::chrono::sys_days{std::chrono::year{2026} / 1 / 10}} + 9h;
constexpr auto day = 24h;

TEST(ReviewRules, asksAfterThreeGoodSessionsAndTwoDaysOncePerVersion) {
    ReviewRules rules;
    struct Step {
        std::optional<double> picture;
        bool byUser;
        const char* version;
        Date now;
        bool asks;
        std::int64_t goodSessions;
    };
    // One rules object runs through all rows, so their order matters and each count builds on the
    // rows before. The limits are inclusive: 180 counts where 179.9 does not, and the last row
    // asks at exactly 48 hours, while the row before it, one second earlier, has five good
    // sessions and still may not.
    const Step steps[] = {
        {200, true, "1.0", start, false, 1},
        {179.9, true, "1.0", start + 1h, false, 1},  // too short: nothing recorded
        {std::nullopt, true, "1.0", start + 2h, false, 1},
        {NAN, true, "1.0", start + 2h, false, 1},
        {200, true, "1.0", start + 3h, false, 2},
        {200, true, "1.0", start + 4h, false, 3},  // three sessions, but all on one day
        {200, false, "1.0", start + 2 * day, false, 4},  // not ended by the user: counts, never asks
        {200, true, "1.0", start + 2 * day - 1s, false, 5},
        {180, true, "1.0", start + 2 * day, true, 6},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(rules.sessionEnded(s.picture, s.byUser, s.version, s.now), s.asks) << rules.goodSessions;
        EXPECT_EQ(rules.goodSessions, s.goodSessions);
        EXPECT_EQ(rules.firstGoodSession, start);
    }
    EXPECT_FALSE(rules.lastAsked);  // only `asked` records an ask
    EXPECT_FALSE(rules.lastAskedVersion);

    const Date askedAt = start + 2 * day;
    rules.asked("1.0", askedAt);
    EXPECT_EQ(rules.lastAsked, askedAt);
    EXPECT_EQ(rules.lastAskedVersion, "1.0");
    // 400 days is far beyond the wait between asks, so only the unchanged version can be what
    // refuses here.
    EXPECT_FALSE(rules.sessionEnded(300, true, "1.0", askedAt + 400 * day));  // one ask per version
    // A new version is not enough by itself: 120 full days must also have passed since the last
    // ask. The yes that follows leaves the recorded version at 1.0, because answering does not
    // record.
    EXPECT_FALSE(rules.sessionEnded(300, true, "1.1", askedAt + 120 * day - 1s));
    EXPECT_TRUE(rules.sessionEnded(300, true, "1.1", askedAt + 120 * day));
    EXPECT_EQ(rules.lastAskedVersion, "1.0");
}

TEST(ReviewRules, firstGoodSessionComesFromASessionNotEndedByTheUser) {
    ReviewRules rules;
    EXPECT_FALSE(rules.sessionEnded(500, false, "2.0", start));
    EXPECT_EQ(rules.goodSessions, 1);
    EXPECT_EQ(rules.firstGoodSession, start);
    // Three days have passed, but this is only the second good session. The next call at the same
    // moment is the third and asks, so sessions need no gap between them.
    EXPECT_FALSE(rules.sessionEnded(500, true, "2.0", start + 3 * day));
    EXPECT_TRUE(rules.sessionEnded(500, true, "2.0", start + 3 * day));
    EXPECT_EQ(rules.firstGoodSession, start);
}

TEST(ReviewRules, odditiesNeverCrashOrWrap) {
    ReviewRules rules;
    // One more would overflow a signed 64-bit count, so it has to stay at its maximum. The extreme
    // dates do the same to the time differences, which no longer fit the clock's own duration.
    rules.goodSessions = std::numeric_limits<std::int64_t>::max();
    rules.firstGoodSession = Date::min();
    rules.lastAsked = Date::min();
    EXPECT_TRUE(rules.sessionEnded(std::numeric_limits<double>::infinity(), true, "1", Date::max()));
    EXPECT_EQ(rules.goodSessions, std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(rules.sessionEnded(-1, true, "1", start));
}

TEST(ReviewRules, storedFormLeavesAbsentFieldsOutAndReadsBackEqual) {
    ReviewRules fresh;
    EXPECT_EQ(VelJSON::dump(fresh.toJSON()), R"({"goodSessions":0})");
    EXPECT_EQ(VelJSON::decode<ReviewRules>(VelJSON::encode(fresh)), fresh);

    ReviewRules used;
    used.sessionEnded(200, true, "1.0", start);
    used.asked("1.0 build 7", start + 5 * day);
    // The text is compared as a whole, so key names, their order and the date format are all fixed
    // here. Five days after the start gives January 15 at the same hour.
    EXPECT_EQ(VelJSON::dump(used.toJSON()),
              R"({"firstGoodSession":"2026-01-10T09:00:00Z","goodSessions":1,"lastAsked":"2026-01-15T09:00:00Z",)"
              R"("lastAskedVersion":"1.0 build 7"})");
    EXPECT_EQ(VelJSON::decode<ReviewRules>(VelJSON::encode(used)), used);

    // An unknown key is passed over, so data with additional fields still loads.
    const auto withExtra = VelJSON::tryDecode<ReviewRules>(bytesOf(R"({"goodSessions":4,"somethingNew":[1]})"));
    ASSERT_TRUE(withExtra);
    EXPECT_EQ(withExtra->goodSessions, 4);
    EXPECT_FALSE(withExtra->firstGoodSession);
    // The count is required and must be a whole number. An optional field of the wrong type fails
    // the whole decode instead of being read as absent, and so does a date without its T and Z.
    for (const char* bad : {R"({})", R"({"goodSessions":1.5})", R"({"goodSessions":"3"})", R"({"goodSessions":true})",
                            R"({"goodSessions":1,"lastAsked":5})", R"({"goodSessions":1,"lastAskedVersion":2})",
                            R"({"goodSessions":1,"firstGoodSession":"2026-01-10 09:00:00"})", R"([])"})
        EXPECT_FALSE(VelJSON::tryDecode<ReviewRules>(bytesOf(bad))) << bad;
}

TEST(AppVersion, comparesNumberByNumber) {
    struct Case {
        const char *a, *b;
        bool newer;
    };
    // Pieces compare as numbers, so 10 beats 9, and a missing piece counts 0, which makes 1.0 and
    // 1 equal in both directions. The two values near the 64-bit limit differ by one and would
    // look equal if compared as doubles.
    const Case cases[] = {
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        {"1.0", "1", false},
        {"1", "1.0", false},
        {"1", "1.0.1", false},
        {"1.0.1", "1", true},
        {"2.0", "10.0", false},
        {"1.2", "1.2", false},
        {"1.2.3b", "1.2.2", true},
        {"1.x", "1.0", false},
        {"1..2", "1.1", true},  // no empty piece between two full stops
        {".2", "1", true},      // the empty piece before the full stop is dropped
        {"", "0", false},
        {"0.1", "", true},
        {"007.1", "7.0", true},
        {"1\u00B2", "0", false},                 // a superscript two is a number character, not a digit
        {"\u0661\u0662", "0", false},            // Arabic-Indic digits count 0
        {"12345678901234567890", "0", false},    // beyond 64 bits counts 0
        {"9223372036854775807", "9223372036854775806", true},
        {"2\u0301", "1", false},                 // a digit with a mark on it is no plain digit
        {"3rc1", "2.9", true},
        {"-1", "0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AppVersion::isNewer(c.a, c.b), c.newer) << c.a << " than " << c.b;
}

TEST(WhatsNewRules, becomesDueOnceForUsersWhoUpdated) {
    struct Case {
        const char* feature;
        const char* current;
        std::optional<std::string_view> lastRun;
        bool hasHistory;
        std::optional<std::string_view> seen;
        bool due;
    };
    // Due means the current version has reached the feature's, while neither the last run nor the
    // last one seen had. With no last run known, hasHistory decides whether this is an update or a
    // first start. In the last row 2.1.1 is already past 2.1, so history changes nothing.
    const Case cases[] = {
        {"2.1", "2.1", "2.0", false, std::nullopt, true},
        {"2.1", "2.1", "2.0", false, "2.1", false},
        {"2.1", "2.0", "2.0", false, std::nullopt, false},
        {"2.1", "2.1", "2.1", false, std::nullopt, false},
        {"2.1", "2.1", std::nullopt, true, std::nullopt, true},
        {"2.1", "2.1", std::nullopt, false, std::nullopt, false},
        {"2.1", "2.2", "2.0", false, "2.0", true},
        {"2.1", "2.2", "2.1.1", true, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhatsNewRules::becomesDue(c.feature, c.current, c.lastRun, c.hasHistory, c.seen), c.due)
            << c.feature << " in " << c.current << " after " << c.lastRun.value_or("-");
}

}  // namespace
