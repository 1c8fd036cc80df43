/*
 * Turns the text of a script into timed steps, stopping at the first line it cannot accept.
 * parseScript takes the time and the event name off the front of a line and wraps the remainder in
 * Arguments; parseAction then picks a branch by the event name and pulls typed values out in the
 * order they are written. Each token read shortens the same remaining view, so the order of calls
 * is the grammar of the line. Bad input leaves as ScriptError with its line number, which main
 * prints before exiting with 2.
 */
#include "Script.hpp"

#include "Numbers.hpp"
#include "Options.hpp"

#include "kit/base/Unicode.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/keyboard/KeyChord.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace vel::tool {
namespace {

// parseAction compares names exactly, case included, and rejects a name that has no pair here.
constexpr std::array mediaNames{
    std::pair{MediaKey::volumeUp, std::string_view("volumeUp")},
    std::pair{MediaKey::volumeDown, std::string_view("volumeDown")},
    std::pair{MediaKey::brightnessUp, std::string_view("brightnessUp")},
    std::pair{MediaKey::brightnessDown, std::string_view("brightnessDown")},
    std::pair{MediaKey::mute, std::string_view("mute")},
    std::pair{MediaKey::keyboardLightUp, std::string_view("keyboardLightUp")},
    std::pair{MediaKey::keyboardLightDown, std::string_view("keyboardLightDown")},
    std::pair{MediaKey::playPause, std::string_view("playPause")},
    std::pair{MediaKey::next, std::string_view("next")},
    std::pair{MediaKey::previous, std::string_view("previous")},
};

constexpr std::string_view blanks = " \t";

// Splits off the next blank-separated token; empty at the end.
std::string_view nextToken(std::string_view& rest) {
    const auto start = rest.find_first_not_of(blanks);
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    // find_first_of gives npos when the token runs to the end of the line; the minimum turns that
    // into the size, so remove_prefix stays within the view.
    const auto end = std::min(rest.find_first_of(blanks), rest.size());
    const auto token = rest.substr(0, end);
    rest.remove_prefix(end);
    return token;
}

// Reads the arguments of one step; every failure names what was wrong.
class Arguments {
public:
    Arguments(std::size_t line, std::string_view rest) : line_(line), rest_(rest) {}

    [[noreturn]] void fail(const std::string& why) const { throw ScriptError(line_, why); }

    std::string_view token(const char* what) {
        const auto t = nextToken(rest_);
        if (t.empty()) fail("missing " + std::string(what));
        return t;
    }
    std::uint16_t keyCode() {
        const auto t = token("a key code");
        const auto value = integer(t);
        // The range is checked before the cast narrows the value: 65536 would otherwise become key
        // code 0.
        if (!value || *value < 0 || *value > std::numeric_limits<std::uint16_t>::max())
            fail("not a key code: " + std::string(t));
        return static_cast<std::uint16_t>(*value);
    }
    float coordinate(const char* what) {
        const auto t = token(what);
        const auto value = floatNumber(t);
        if (!value) fail("not a number: " + std::string(t));
        return *value;
    }
    double pixels(const char* what) {
        const auto t = token(what);
        const auto value = finiteNumber(t);
        if (!value || std::abs(*value) > maxPixels) fail("not a pixel count: " + std::string(t));
        return *value;
    }
    bool downOrUp() {
        const auto t = token("down or up");
        if (t == "down") return true;
        if (t == "up") return false;
        fail("not down or up: " + std::string(t));
    }
    bool hasMore() const { return rest_.find_first_not_of(blanks) != std::string_view::npos; }
    // Called once the last argument is read and before the action is built, so leftover words are
    // an error instead of being ignored.
    void end() const {
        if (hasMore()) fail("too many arguments");
    }
    // The rest of the line, blanks at both ends removed.
    std::string_view rest() {
        // Consumes nothing. With two blanks, then "a b" in its quotes, then one blank, start is 2
        // and end is 6, so 5 characters are kept, the inner blank included.
        const auto start = rest_.find_first_not_of(blanks);
        if (start == std::string_view::npos) return {};
        const auto end = rest_.find_last_not_of(blanks);
        return rest_.substr(start, end - start + 1);
    }

private:
    std::size_t line_;
    std::string_view rest_;
};

Step::Action parseAction(std::string_view event, Arguments& args, const std::vector<std::string>& apps) {
    using Events = std::vector<InputEvent>;
    if (event == "key") {
        const auto code = args.keyCode();
        const bool down = args.downOrUp();
        args.end();
        return Events{InputEvent::Key{code, down}};
    }
    if (event == "press") {
        // The last code is the key and those before it go to keyChord in written order: "press 1 2
        // 3" gives codes {1, 2} and key 3, while "press 1" gives no codes and key 1.
        std::vector<std::uint16_t> codes{args.keyCode()};
        while (args.hasMore()) codes.push_back(args.keyCode());
        const auto key = codes.back();
        codes.pop_back();
        return keyChord(codes, key);
    }
    if (event == "media") {
        const auto name = args.token("a media key");
        args.end();
        // One line yields two events for the key, first true and then false, whereas key and
        // button take one state per line.
        for (const auto& [key, text] : mediaNames)
            if (text == name) return Events{InputEvent::Media{key, true}, InputEvent::Media{key, false}};
        args.fail("not a media key: " + std::string(name));
    }
    if (event == "text") {
        // A JSON string may hold blanks, at which token would cut it, so the literal is the whole
        // trimmed remainder. That leaves no further arguments for end to check.
        const auto literal = args.rest();
        if (literal.empty()) args.fail("missing a JSON string");
        std::string text;
        try {
            const auto json = VelJSON::parse(ByteSpan(reinterpret_cast<const std::uint8_t*>(literal.data()), literal.size()));
            if (!json.is_string()) args.fail("not a JSON string");
            text = json.get<std::string>();
        } catch (const JSONError& error) {
            args.fail("not a JSON string: " + error.description());
        } catch (const Json::exception&) {
            args.fail("not a JSON string");
        }
        if (!isValidUTF8(text)) args.fail("the text is not valid UTF-8");
        return Events{InputEvent::Text{std::move(text)}};
    }
    if (event == "moveTo" || event == "moveBy" || event == "scroll") {
        const float x = args.coordinate(event == "moveTo" ? "X" : "DX");
        const float y = args.coordinate(event == "moveTo" ? "Y" : "DY");
        args.end();
        if (event == "moveTo") return Events{InputEvent::MoveTo{x, y}};
        if (event == "moveBy") return Events{InputEvent::MoveBy{x, y}};
        return Events{InputEvent::Scroll{x, y, ScrollPhase::none}};
    }
    if (event == "button") {
        const auto name = args.token("a button");
        MouseButton button = MouseButton::left;
        if (name == "right") {
            button = MouseButton::right;
        } else if (name == "middle") {
            button = MouseButton::middle;
        } else if (name != "left") {
            args.fail("not a button: " + std::string(name));
        }
        const bool down = args.downOrUp();
        args.end();
        return Events{InputEvent::Button{button, down}};
    }
    if (event == "releaseAll") {
        args.end();
        return Events{InputEvent::ReleaseAll{}};
    }
    if (event == "open") {
        const auto id = args.token("an app identifier");
        args.end();
        // The launcher opens only its own apps: any other name would do
        // nothing, which a script's author would never see.
        if (std::find(apps.begin(), apps.end(), id) == apps.end()) {
            std::string known;
            for (const auto& app : apps) known += (known.empty() ? "" : ", ") + app;
            args.fail("no app " + std::string(id) + "; the apps are " + known);
        }
        // Copied because id is a view into a buffer that the next getline overwrites.
        return OpenApp{std::string(id)};
    }
    if (event == "resize") {
        const double width = args.pixels("a width");
        const double height = args.pixels("a height");
        args.end();
        return Resize{{width, height}};
    }
    if (event == "screen") {
        const auto t = args.token("a screen number");
        const auto screen = integer(t);
        if (!screen) args.fail("not a screen number: " + std::string(t));
        args.end();
        return SetScreen{*screen};
    }
    args.fail("unknown event: " + std::string(event));
}

}  // namespace

std::vector<Step> parseScript(std::istream& in, const std::vector<std::string>& apps) {
    std::vector<Step> steps;
    std::string raw;
    double previous = 0;
    std::size_t number = 1;
    // The count rises in the loop header, so lines skipped by continue are still counted and
    // errors name the real line.
    for (; std::getline(in, raw); ++number) {
        std::string_view line(raw);
        // The carriage return is not among the blanks, so with CRLF line ends a final "up" would
        // arrive as "up\r" and not match.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto first = line.find_first_not_of(blanks);
        if (first == std::string_view::npos || line[first] == '#') continue;

        std::string_view rest = line;
        const auto timeToken = nextToken(rest);
        const auto at = finiteNumber(timeToken);
        if (!at || *at < 0) throw ScriptError(number, "not a time in seconds: " + std::string(timeToken));
        // Equal times pass, so several steps may share a moment; 2 followed by 1.5 fails. main
        // relies on this order when it stops at the first step later than its end time.
        if (*at < previous) throw ScriptError(number, "the time goes backwards");
        previous = *at;
        const auto event = nextToken(rest);
        Arguments args(number, rest);
        if (event.empty()) args.fail("missing an event");
        steps.push_back({*at, parseAction(event, args, apps)});
    }
    // A normal end of input sets eofbit and failbit but not badbit, so this tells a read error
    // from the end of the script.
    if (in.bad()) throw ScriptError(number, "could not be read");
    return steps;
}

}  // namespace vel::tool
