/*
 * Turns the keyboard, press, release and bar lines of a script into steps that send input events.
 * Work falls in two phases: parse checks the words and looks up keys or bar items while the script
 * is read, and the closures it returns run later, when the player reaches their time. Presses and
 * releases pass through the controller, while bar events go straight to send_.
 */
#include "KeyboardLines.hpp"

#include "kit/client/TouchBar.hpp"

namespace vel::tool {

namespace {

std::optional<KeyboardShape> shapeNamed(std::string_view name) {
    for (const auto& [shape, text] : JsonEnum<KeyboardShape>::cases)
        if (text == name) return shape;
    return std::nullopt;
}

std::string shapeName(KeyboardShape shape) {
    for (const auto& [candidate, text] : JsonEnum<KeyboardShape>::cases)
        if (candidate == shape) return std::string(text);
    return "?";
}

}  // namespace

KeyboardLines::KeyboardLines(Send send)
    : send_(std::move(send)), controller_([this](const InputEvent& event) { send_(event); }) {
    // The controller takes script time from now_ instead of a real clock, so each press or release
    // step sets now_ before calling it.
    controller_.now = [this] { return now_; };
}

std::vector<std::string> KeyboardLines::keywords() const { return {"keyboard", "press", "release", "bar"}; }

ScriptStep KeyboardLines::parse(const ScriptLine& line) {
    const auto& k = line.keyword;
    if (k == "keyboard") {
        line.expectWords(1, "keyboard ansi|iso|jis");
        const auto shape = shapeNamed(line.words[0]);
        if (!shape) throw ScriptLineError("not a keyboard shape: " + line.words[0]);
        // Keys are looked up as the script is read, so the shape only matters here.
        readingShape_ = *shape;
        // The line has done its work by changing readingShape_, so its step has no time and an
        // empty play, which the player skips.
        return {std::nullopt, nullptr};
    }
    if (k == "bar") {
        line.expectWords(3, "bar APP N T");
        const auto app = line.words[0] == "-" ? std::nullopt : std::optional<std::string>(line.words[0]);
        const auto number = line.integer(1, "the item");
        const double time = line.time(2);
        const auto strip = TouchBar::items(app);
        // Items count from 1, so `bar - 3 1.5` takes strip[2]. An empty strip refuses every
        // number.
        if (number < 1 || number > static_cast<std::int64_t>(strip.size()))
            throw ScriptLineError("the touch bar has items 1 to " + std::to_string(strip.size()) + ": " + line.words[1]);
        auto events = strip[static_cast<std::size_t>(number - 1)].events;
        return {time, [this, events = std::move(events)] {
                    for (const auto& event : events) send_(event);
                }};
    }
    line.expectWords(2, k + " ID T");
    const auto id = line.integer(0, "the key");
    const double time = line.time(1);
    const auto& layout = KeyboardLayout::mac(readingShape_);
    if (id < 0 || id >= static_cast<std::int64_t>(layout.keys.size()))
        throw ScriptLineError("no key " + line.words[0] + " on the " + shapeName(readingShape_) + " keyboard");
    const auto& key = layout.keys[static_cast<std::size_t>(id)];
    if (k == "press") {
        // The step holds a reference to the key, not a copy, so the layout must outlive the loaded
        // script.
        return {time, [this, &key, time] {
                    now_ = time;
                    controller_.press(key);
                }};
    }
    return {time, [this, &key, time] {
                now_ = time;
                controller_.release(key);
            }};
}

}  // namespace vel::tool
