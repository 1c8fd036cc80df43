// The script player's common rules, with a probe family of lines, and the
// touch lines' own parsing.

#include "ScriptPlayer.hpp"
#include "TouchLines.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vel::tool {
namespace {

// "at T" marks a time, "hold" asks for ticks until "free T".
struct Probe final : ScriptLines {
    // Refers to the test's own list, which must outlive the player; the tests therefore declare
    // the list first.
    std::vector<std::string>& log;
    bool holding = false;
    explicit Probe(std::vector<std::string>& log) : log(log) {}

    std::vector<std::string> keywords() const override { return {"at", "hold", "free"}; }
    ScriptStep parse(const ScriptLine& line) override {
        if (line.keyword == "hold") {
            line.expectWords(0, "hold");
            // A step without a time plays straight after the line before it. `holding` changes
            // when the step is played, not when the line is parsed, so ticks start at the right
            // place in the script.
            return {std::nullopt, [this] {
                        holding = true;
                        log.push_back("hold");
                    }};
        }
        line.expectWords(1, line.keyword + " T");
        const double t = line.time(0);
        // Logs nothing: its effect shows only in the ticks that stop.
        if (line.keyword == "free") return {t, [this] { holding = false; }};
        return {t, [this, t] { log.push_back("at " + std::to_string(t)); }};
    }
    bool needsTicks() const override { return holding; }
    void tick(double time) override { log.push_back("tick " + std::to_string(time)); }
};

// Counted from the timed line before it, in the six decimals the probe logs: tick(1, 2) is "tick
// 1.033333".
std::string tick(double base, int k) { return "tick " + std::to_string(base + k / 60.0); }

TEST(ScriptPlayer, ticksComeAtTheDisplayRateBetweenTimedLines) {
    std::vector<std::string> log;
    ScriptPlayer player;
    player.add<Probe>(log);
    // The comment, the empty line and the line of spaces must be skipped without an error.
    player.load("# a probe\n\nat 0\nhold\n   \nat 0.1\nfree 0.2\nat 0.5\n");
    player.playAll();
    std::vector<std::string> expected{"at 0.000000", "hold"};
    // Only before the next timed line: 6/60 is that line's own time.
    for (int k = 1; k <= 5; ++k) expected.push_back(tick(0, k));
    expected.push_back("at 0.100000");
    // Five again: the sixth would fall on 0.2, the time of "free", and from there to 0.5 there are
    // none.
    for (int k = 1; k <= 5; ++k) expected.push_back(tick(0.1, k));
    expected.push_back("at 0.500000");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(player.lastPlayed(), 0.5);
    EXPECT_FALSE(player.nextDue());
}

TEST(ScriptPlayer, afterTheLastLineTicksGoOnAtMostTenSeconds) {
    std::vector<std::string> log;
    ScriptPlayer player;
    player.add<Probe>(log);
    player.load("hold\nat 1");
    // Played against a clock: nothing is early.
    player.playUntil(1 + 2.5 / 60);
    // No ticks come before "at 1", although "hold" is already in force: they are counted from a
    // timed line. The limit lies halfway between the second and third tick, so rounding cannot
    // decide which ones are played.
    EXPECT_EQ(log, (std::vector<std::string>{"hold", "at 1.000000", tick(1, 1), tick(1, 2)}));
    EXPECT_EQ(player.nextDue(), 1 + 3 / 60.0);
    player.playUntil(100);
    // The jump to 100 plays each tick still owed, not just the latest: 10 s at 60 a second make
    // 600, besides "hold" and "at 1".
    EXPECT_EQ(log.size(), 2u + 600u);
    EXPECT_EQ(log.back(), tick(1, 600));
    EXPECT_EQ(player.lastPlayed(), 1 + 600 / 60.0);
    // Nothing is due although the probe still holds, as no "free" was played; the ten-second limit
    // alone ends the ticks.
    EXPECT_FALSE(player.nextDue());
}

TEST(ScriptPlayer, aLineThatDoesNotParseNamesItsLine) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"bogus 1 2", "script line 1: unknown line: bogus"},
        {"\n# tap\ndown 1 x 2 0.1", "script line 3: x is not a number: x"},
        {"down 1 2 3", "script line 1: expected down ID X Y T"},
        {"down 1 nan 0 0", "script line 1: x is not a number: nan"},
        {"down 1 0 inf 0", "script line 1: y is not a number: inf"},
        {"down 1.5 0 0 0", "script line 1: the touch is not a whole number: 1.5"},
        {"cancel 1", "script line 1: expected cancel ID T"},
        {"down 1 0 0 0.5\nup 1 0 0 0.4", "script line 2: the time goes back"},
        {"down 1 0 0 -1", "script line 1: the time is before the script's start: -1"},
        {"trackpad now", "script line 1: expected trackpad"},
        {"direct 0 100", "script line 1: the width must be above zero: 0"},
        {"direct 100", "script line 1: expected direct W H"},
        {"settings", "script line 1: expected settings JSON"},
        {R"(settings {"speed":1,"naturalScrolling":true,"tapToClick":true,"acceleration":true})",
         R"(script line 1: not trackpad settings: The value of "gestures" is missing.)"},
        {R"(settings {"speed":1,"naturalScrolling":1,"tapToClick":true,"acceleration":true,"gestures":true})",
         R"(script line 1: not trackpad settings: The value of "naturalScrolling" is not a boolean.)"},
    };
    for (const auto& c : cases) {
        ScriptPlayer player;
        // Null callbacks will do, because the scripts are loaded here but not played.
        player.add<TouchLines>(nullptr, nullptr);
        try {
            player.load(c.script);
            ADD_FAILURE() << "loaded " << c.script;
        } catch (const ScriptError& error) {
            EXPECT_EQ(error.description(), c.message);
        }
    }
}

TEST(ScriptPlayer, aKeywordBelongsToOneFamily) {
    ScriptPlayer player;
    player.add<TouchLines>(nullptr, nullptr);
    // The second family claims keywords already taken. That is a mistake in the program, not in a
    // script, hence std::logic_error and not ScriptError.
    EXPECT_THROW(player.add<TouchLines>(nullptr, nullptr), std::logic_error);
}

}  // namespace
}  // namespace vel::tool
