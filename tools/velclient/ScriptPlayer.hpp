#pragma once

#include "kit/base/Error.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel::tool {

// Why one line of a script does not parse: the reason alone. The player
// turns it into a ScriptError that names the line.
class ScriptLineError : public Error {
public:
    using Error::Error;
};

// A script that cannot be played: "script line N: <reason>".
class ScriptError : public Error {
public:
    ScriptError(std::size_t line, const std::string& reason)
        : Error("script line " + std::to_string(line) + ": " + reason), line(line) {}
    std::size_t line;
};

// One line of a script, split at white space. Its readers throw
// ScriptLineError with a reason a person can act on.
struct ScriptLine {
    std::size_t lineNumber = 0;      // counted from 1
    std::string keyword;             // the first word
    std::vector<std::string> words;  // the words after it
    std::string rest;                // the text after the keyword, trimmed

    // Throws unless there are exactly `count` words after the keyword;
    // `form` shows the line's form in the reason ("down ID X Y T").
    void expectWords(std::size_t count, std::string_view form) const;
    // A finite number.
    double real(std::size_t index, std::string_view what) const;
    // A finite number above zero.
    double positive(std::size_t index, std::string_view what) const;
    // A whole number that fits in 64 bits.
    std::int64_t integer(std::size_t index, std::string_view what) const;
    // Seconds from the script's start: finite and not negative.
    double time(std::size_t index) const;
};

// What one line does when its turn comes. A line without a time happens
// right after the line before it (at the start for the first lines).
struct ScriptStep {
    std::optional<double> time;
    std::function<void()> play;
};

// A family of line kinds that share state while the script plays: the touch
// engines, a keyboard. Each family names its keywords, parses its lines into
// steps (which may keep a reference to the family: the player owns both) and
// says whether it needs the display's ticks.
class ScriptLines {
public:
    virtual ~ScriptLines() = default;
    virtual std::vector<std::string> keywords() const = 0;
    // Throws ScriptLineError when the line does not parse.
    virtual ScriptStep parse(const ScriptLine& line) = 0;
    virtual bool needsTicks() const { return false; }
    virtual void tick(double /*time*/) {}
};

// Reads a script and plays it in script time, on whichever clock the caller
// keeps: virtual in tests, the wall clock in velclient.
//
// Rules every line kind shares: blank lines and lines starting with '#' are
// skipped; the first word picks the family; times never decrease. Ticks come
// as a display gives them: after each timed line at T, every family that
// needs ticks gets one at T + k/60 (k = 1, 2, ...) before the next timed
// line's time; after the last line, while any needs them, for at most 10 s.
//
// Single-threaded: the owner calls everything from one thread.
class ScriptPlayer {
public:
    static constexpr int ticksPerSecond = 60;
    static constexpr int ticksAfterTheEnd = 10 * ticksPerSecond;

    // Families are added before load; a keyword taken twice throws
    // std::logic_error.
    ScriptLines& add(std::unique_ptr<ScriptLines> family);
    template <typename Family, typename... Arguments>
    Family& add(Arguments&&... arguments) {
        return static_cast<Family&>(add(std::make_unique<Family>(std::forward<Arguments>(arguments)...)));
    }

    // Parses the whole script before anything plays; throws ScriptError for
    // the first line that does not parse.
    void load(std::string_view text);

    // The script time of the next step or tick; none when the script is over.
    std::optional<double> nextDue() const;
    // Plays every step and tick due at or before `time`, in order.
    void playUntil(double time);
    // Plays everything there is.
    void playAll();
    // The script time of the last step or tick played; none before the first.
    std::optional<double> lastPlayed() const { return lastPlayed_; }

private:
    bool anyNeedsTicks() const;
    std::optional<double> nextTick() const;
    void playNext();

    std::vector<std::unique_ptr<ScriptLines>> families_;
    std::map<std::string, ScriptLines*, std::less<>> byKeyword_;
    std::vector<ScriptStep> steps_;
    std::size_t next_ = 0;
    // The latest timed line played, from which ticks are counted.
    std::optional<double> tickBase_;
    int ticksSinceBase_ = 0;
    std::optional<double> lastPlayed_;
};

}  // namespace vel::tool
