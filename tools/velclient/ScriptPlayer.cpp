/*
 * Reads a script into a list of steps, then plays them in order of script time with display ticks
 * in between. load splits each line, hands it to the family that owns its keyword and stores the
 * returned step. Playback then rests on two functions that must agree: nextDue tells when the next
 * step or tick comes, and playNext performs that same one. Both get the tick's time from nextTick.
 */
#include "ScriptPlayer.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace vel::tool {

namespace {

// std::isspace is undefined for negative values, which a plain char can hold for non-ASCII bytes,
// hence the cast.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        const auto start = i;
        while (i < text.size() && !isSpace(text[i])) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace

void ScriptLine::expectWords(std::size_t count, std::string_view form) const {
    if (words.size() != count) throw ScriptLineError("expected " + std::string(form));
}

double ScriptLine::real(std::size_t index, std::string_view what) const {
    const auto& word = words.at(index);
    double value = 0;
    const auto* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // from_chars stops at the first character it cannot use, so "3abc" leaves stop short of end
    // and is refused. It does accept "inf" and "nan", which isfinite turns away.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        throw ScriptLineError(std::string(what) + " is not a number: " + word);
    return value;
}

double ScriptLine::positive(std::size_t index, std::string_view what) const {
    const double value = real(index, what);
    if (value <= 0) throw ScriptLineError(std::string(what) + " must be above zero: " + words.at(index));
    return value;
}

std::int64_t ScriptLine::integer(std::size_t index, std::string_view what) const {
    const auto& word = words.at(index);
    std::int64_t value = 0;
    const auto* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // "1.5" stops at the point and fails, and a number too large for 64 bits comes back as an
    // error.
    if (error != std::errc() || stop != end) throw ScriptLineError(std::string(what) + " is not a whole number: " + word);
    return value;
}

double ScriptLine::time(std::size_t index) const {
    const double value = real(index, "the time");
    if (value < 0) throw ScriptLineError("the time is before the script's start: " + words.at(index));
    return value;
}

ScriptLines& ScriptPlayer::add(std::unique_ptr<ScriptLines> family) {
    for (const auto& keyword : family->keywords()) {
        if (!byKeyword_.emplace(keyword, family.get()).second)
            throw std::logic_error("two kinds of script line share the keyword " + keyword);
    }
    // byKeyword_ holds plain pointers to the families. Moving the unique_ptr leaves the object
    // where it is, so they stay valid.
    families_.push_back(std::move(family));
    return *families_.back();
}

void ScriptPlayer::load(std::string_view text) {
    // Steps gather in a local list, so when a line throws, the player keeps its earlier script and
    // position.
    std::vector<ScriptStep> steps;
    std::optional<double> latest;
    std::size_t number = 0;
    while (!text.empty() || number == 0) {
        const auto newline = text.find('\n');
        const auto raw = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        ++number;
        const auto content = trimmed(raw);
        if (content.empty() || content.front() == '#') continue;

        ScriptLine line;
        line.lineNumber = number;
        auto words = split(content);
        line.keyword = words.front();
        line.words.assign(words.begin() + 1, words.end());
        // content is trimmed and so begins with the keyword; cutting that off keeps the spacing
        // inside the rest, which words loses.
        line.rest = std::string(trimmed(content.substr(line.keyword.size())));

        const auto family = byKeyword_.find(line.keyword);
        if (family == byKeyword_.end()) throw ScriptError(number, "unknown line: " + line.keyword);
        ScriptStep step;
        try {
            step = family->second->parse(line);
        } catch (const ScriptLineError& error) {
            throw ScriptError(number, error.description());
        }
        if (step.time) {
            // Equal times are allowed: 1, 1, 2 loads, while 2 followed by 1.5 throws. Lines
            // without a time leave `latest` alone.
            if (latest && *step.time < *latest) throw ScriptError(number, "the time goes back");
            latest = step.time;
        }
        steps.push_back(std::move(step));
    }
    steps_ = std::move(steps);
    next_ = 0;
    tickBase_.reset();
    ticksSinceBase_ = 0;
    lastPlayed_.reset();
}

bool ScriptPlayer::anyNeedsTicks() const {
    for (const auto& family : families_)
        if (family->needsTicks()) return true;
    return false;
}

std::optional<double> ScriptPlayer::nextTick() const {
    if (!tickBase_ || !anyNeedsTicks()) return std::nullopt;
    const int k = ticksSinceBase_ + 1;
    // After the last step at T, k may reach 600, so the final tick falls at T + 10 s and playAll
    // comes to an end.
    if (next_ == steps_.size() && k > ticksAfterTheEnd) return std::nullopt;
    // Computed from the base each time, not added up, so rounding does not build up: base 2 with k
    // = 30 gives 2.5.
    return *tickBase_ + static_cast<double>(k) / ticksPerSecond;
}

std::optional<double> ScriptPlayer::nextDue() const {
    const auto tick = nextTick();
    if (next_ == steps_.size()) return tick;
    const auto& step = steps_[next_];
    // Lines without a time go with the line before them.
    if (!step.time) return lastPlayed_.value_or(0);
    // On a tie the step goes first, as in playNext. With lines at 0 and 1, the tick for k = 60
    // falls on 1 and is dropped, because the step moves the base to 1.
    if (tick && *tick < *step.time) return tick;
    return step.time;
}

void ScriptPlayer::playNext() {
    const auto tick = nextTick();
    if (next_ < steps_.size()) {
        const auto& step = steps_[next_];
        if (!step.time || !tick || *tick >= *step.time) {
            // Position and times are updated before the action runs, so a step that throws is not
            // played again.
            ++next_;
            if (step.time) {
                tickBase_ = step.time;
                ticksSinceBase_ = 0;
                lastPlayed_ = step.time;
            } else if (!lastPlayed_) {
                // Untimed lines at the start count as played at 0, but tickBase_ stays unset, so
                // no ticks begin yet.
                lastPlayed_ = 0;
            }
            if (step.play) step.play();
            return;
        }
    }
    if (!tick) return;
    ++ticksSinceBase_;
    lastPlayed_ = *tick;
    for (const auto& family : families_)
        if (family->needsTicks()) family->tick(*tick);
}

void ScriptPlayer::playUntil(double time) {
    // The due time is asked for again after every step, since playing one can change whether a
    // family needs ticks.
    for (auto due = nextDue(); due && *due <= time; due = nextDue()) playNext();
}

void ScriptPlayer::playAll() {
    while (nextDue()) playNext();
}

}  // namespace vel::tool
