/*
 * Plays the text of a touch script through the touch engines without waiting in real time and
 * turns the result into short strings that tests can compare. The constructor does all the work:
 * it registers TouchLines with callbacks that append to `out`, loads the text and plays it to the
 * end. A TouchScript is therefore finished as soon as it exists, and its methods only filter or
 * describe what was recorded. Events and cues share one list, which keeps their order relative to
 * each other.
 */
#pragma once

#include "ScriptPlayer.hpp"
#include "TouchLines.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace vel::tool::testing {

// One thing a touch script brought out: an event sent or a cue played, at
// its script time.
struct Played {
    double time = 0;
    // Exactly one of these two is set by TouchScript's callbacks. describe relies on it: with no
    // event it dereferences the feedback unchecked.
    std::optional<InputEvent> event;
    std::optional<TouchFeedback> feedback;
};

// %g keeps six significant digits and drops trailing zeros, so a float 4.9, which widens to about
// 4.9000001, prints as "4.9" and 16.0 prints as "16". Expected lines can then be written by hand.
inline std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

struct EventText {
    std::string operator()(const InputEvent::Key& e) const {
        return "key " + std::to_string(e.code) + (e.down ? " down" : " up");
    }
    std::string operator()(const InputEvent::Button& e) const {
        // Indexed by the enumerator's value, so the names must stay in the enum's order, and a new
        // button needs its name here.
        const char* names[] = {"left", "right", "middle"};
        return std::string(names[static_cast<int>(e.button)]) + (e.down ? " down" : " up");
    }
    std::string operator()(const InputEvent::MoveBy& e) const { return "moveBy " + number(e.dx) + " " + number(e.dy); }
    std::string operator()(const InputEvent::MoveTo& e) const { return "moveTo " + number(e.x) + " " + number(e.y); }
    std::string operator()(const InputEvent::Scroll& e) const {
        // Same rule as for the buttons: one name for each ScrollPhase, in the enum's order.
        const char* phases[] = {"none", "began", "changed", "ended", "momentum", "momentumEnded"};
        return std::string("scroll ") + phases[static_cast<int>(e.phase)] + " " + number(e.dx) + " " + number(e.dy);
    }
    // std::visit needs an overload for each alternative. The exact ones above win over this
    // template, so only kinds without their own text end up here.
    template <typename Other>
    std::string operator()(const Other&) const {
        return "other";
    }
};

inline std::string describe(const InputEvent& event) { return std::visit(EventText{}, event.value); }

inline std::string describe(const Played& played) {
    if (played.event) return describe(*played.event);
    return "feedback " + std::string(name(*played.feedback));
}

// Plays a touch script in virtual time, all of it, and keeps what came out.
struct TouchScript {
    ScriptPlayer player;
    std::vector<Played> out;

    explicit TouchScript(std::string_view text) {
        // Both callbacks hold `this` and write into this object's `out`. They are in place before
        // anything is loaded or played, so no event is missed. The time is that of the step being
        // played, or 0 when the player has none yet.
        player.add<TouchLines>(
            [this](const InputEvent& event) { out.push_back({player.lastPlayed().value_or(0), event, std::nullopt}); },
            [this](TouchFeedback feedback) {
                out.push_back({player.lastPlayed().value_or(0), std::nullopt, feedback});
            });
        player.load(text);
        player.playAll();
    }

    // Everything, described, in order.
    std::vector<std::string> lines() const {
        std::vector<std::string> described;
        for (const auto& p : out) described.push_back(describe(p));
        return described;
    }
    // Only what is not a scroll event: clicks, moves, keys and cues.
    std::vector<std::string> withoutScrolls() const {
        // Cues carry no event and must pass the test first, before the event is looked into.
        std::vector<std::string> described;
        for (const auto& p : out)
            if (!p.event || !p.event->as<InputEvent::Scroll>()) described.push_back(describe(p));
        return described;
    }
    std::vector<InputEvent::Scroll> scrolls() const {
        std::vector<InputEvent::Scroll> found;
        for (const auto& p : out)
            if (p.event)
                if (const auto* s = p.event->as<InputEvent::Scroll>()) found.push_back(*s);
        return found;
    }
    std::vector<InputEvent::MoveBy> moves() const {
        std::vector<InputEvent::MoveBy> found;
        for (const auto& p : out)
            if (p.event)
                if (const auto* m = p.event->as<InputEvent::MoveBy>()) found.push_back(*m);
        return found;
    }
};

// Settings lines, read as the phone app's stored form.
inline std::string settingsLine(bool acceleration = false, bool tapToClick = true, bool gestures = true,
                                bool naturalScrolling = true) {
    // JSON wants the words true and false. The parameters come in another order than the keys:
    // acceleration is the first argument but the fourth key, so check positions when calling with
    // bare booleans.
    auto flag = [](bool b) { return b ? "true" : "false"; };
    // Ends with a line feed so that a script can be appended directly.
    return std::string("settings {\"speed\":1,\"naturalScrolling\":") + flag(naturalScrolling) +
           ",\"tapToClick\":" + flag(tapToClick) + ",\"acceleration\":" + flag(acceleration) +
           ",\"gestures\":" + flag(gestures) + "}\n";
}

}  // namespace vel::tool::testing
