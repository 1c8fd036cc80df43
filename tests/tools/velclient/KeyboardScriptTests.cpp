// The keyboard lines played from scripts in virtual time: key ids and times
// in, the events the Mac would get out.

#include "KeyboardLines.hpp"
#include "TouchLines.hpp"

#include "kit/keyboard/MacKeyCode.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vel::tool {
namespace {

using Lines = std::vector<std::string>;

// Events as short text, so a whole run compares as one list: a key by its key code, a media key by
// the number of its enum value. Whatever else is sent becomes "other", which keeps its place in
// the order but not its content.
std::string written(const InputEvent& event) {
    if (const auto* k = event.as<InputEvent::Key>()) return std::to_string(k->code) + (k->down ? " down" : " up");
    if (const auto* m = event.as<InputEvent::Media>())
        return "media " + std::to_string(static_cast<int>(m->key)) + (m->down ? " down" : " up");
    return "other";
}

// Each call has a player of its own, so neither a latched Shift nor a chosen keyboard shape
// carries over from one script to the next.
Lines played(std::string_view script) {
    Lines out;
    ScriptPlayer player;
    player.add<KeyboardLines>([&](const InputEvent& event) { out.push_back(written(event)); });
    player.load(script);
    player.playAll();
    return out;
}

// The id of the first key of a laptop keyboard that passes `test`, as script text.
std::string id(const std::function<bool(const KeySpec&)>& test, KeyboardShape shape = KeyboardShape::ansi) {
    const auto& keys = KeyboardLayout::mac(shape).keys;
    const auto found = std::find_if(keys.begin(), keys.end(), test);
    EXPECT_NE(found, keys.end());
    // EXPECT_NE does not leave the function, so a key that was not found must not be dereferenced
    // here. "?" is no whole number, and a script holding it is refused on loading.
    return found == keys.end() ? "?" : std::to_string(found->id);
}
std::string id(std::uint16_t code, KeyboardShape shape = KeyboardShape::ansi) {
    return id([&](const KeySpec& k) { return k.keyCode() == code; }, shape);
}
// For keys told apart by the kind of action they hold; it searches the ANSI keyboard, the default
// shape.
template <typename Action>
std::string idOf() {
    return id([](const KeySpec& k) { return std::holds_alternative<Action>(k.action); });
}

// These are ids for scripts, not the key codes the tests expect back: `a` holds an id on the ANSI
// keyboard, while its events read "0 down" and "0 up".
const std::string shift = id(MacKeyCode::shift), a = id(MacKeyCode::a), b = id(MacKeyCode::b),
                  left = id(MacKeyCode::leftArrow), fn = idOf<KeySpec::Fn>(), touchID = idOf<KeySpec::TouchID>(),
                  dictation = idOf<KeySpec::Dictation>();

// Both lines end in a newline, so taps can be joined with +. std::to_string writes six decimals:
// key 5 from 0 to 0.1 gives "press 5 0.000000" and "release 5 0.100000".
std::string tap(const std::string& key, double down, double up) {
    return "press " + key + " " + std::to_string(down) + "\nrelease " + key + " " + std::to_string(up) + "\n";
}

TEST(KeyboardScript, playsKeysThroughTheController) {
    // A tapped Shift stays down for the next letter: its "56 up" comes after "0 up", though the
    // script let it go at 0.1, before A was pressed at 0.5.
    EXPECT_EQ(played(tap(shift, 0, 0.1) + tap(a, 0.5, 0.6)), (Lines{"56 down", "0 down", "0 up", "56 up"}));
    // Two taps 0.2 s apart by the script's clock lock Shift over both letters.
    EXPECT_EQ(played(tap(shift, 0, 0.1) + tap(shift, 0.3, 0.4) + tap(a, 1, 1.1) + tap(b, 2, 2.1) +
                     tap(shift, 3, 3.1)),
              (Lines{"56 down", "0 down", "0 up", "11 down", "11 up", "56 up"}));
    // 0.5 s apart they do not.
    EXPECT_EQ(played(tap(shift, 0, 0.1) + tap(shift, 0.6, 0.7) + tap(a, 1, 1.1)),
              (Lines{"56 down", "56 up", "0 down", "0 up"}));
    // Fn sends no event itself; held, it makes the left arrow send 115.
    EXPECT_EQ(played("press " + fn + " 0\n" + tap(left, 0.1, 0.2) + "release " + fn + " 0.3\n"),
              (Lines{"115 down", "115 up"}));
    // One key plays a chord: 59 and 55 go down before 12 and come up after it in reverse order, so
    // both are held while 12 is pressed.
    EXPECT_EQ(played(tap(touchID, 0, 0.1)), (Lines{"59 down", "55 down", "12 down", "12 up", "55 up", "59 up"}));
    EXPECT_EQ(played(tap(dictation, 0, 0.1)), (Lines{"176 down", "176 up"}));
}

TEST(KeyboardScript, keyIdsFollowTheChosenShape) {
    // Looked up on the ISO keyboard, where this id sends 10; the scripts below reuse the number on
    // ANSI, where it sends 50.
    const auto section = id(MacKeyCode::isoSection, KeyboardShape::iso);
    EXPECT_EQ(played("keyboard iso\n" + tap(section, 0, 0.1)), (Lines{"10 down", "10 up"}));
    // The same id is another key on the ANSI keyboard, the default, and again after a switch back.
    EXPECT_EQ(played(tap(section, 0, 0.1)), (Lines{"50 down", "50 up"}));
    EXPECT_EQ(played("keyboard iso\nkeyboard ansi\n" + tap(section, 0, 0.1)), (Lines{"50 down", "50 up"}));
    // JIS has a key more than ANSI.
    EXPECT_EQ(played("keyboard jis\n" + tap("79", 0, 0.1)), (Lines{"124 down", "124 up"}));
}

TEST(KeyboardScript, barLinesTapTheFrontApplicationsItems) {
    // One bar line makes a whole tap, down and up. What an item sends depends on the application:
    // item 3 is 59 with 8 here, but 55 with 8 for "-" below.
    EXPECT_EQ(played("bar com.apple.Terminal 3 0\n"), (Lines{"59 down", "8 down", "8 up", "59 up"}));
    EXPECT_EQ(played("bar - 3 0\nbar - 6 0.5\nbar - 8 1\n"),
              (Lines{"55 down", "8 down", "8 up", "55 up", "media 16 down", "media 16 up", "media 0 down",
                     "media 0 up"}));
    // A bar tap lets a latched Shift stay: the strip is not the keyboard.
    EXPECT_EQ(played(tap(shift, 0, 0.1) + "bar - 1 0.2\n" + tap(a, 0.5, 0.6)),
              (Lines{"56 down", "55 down", "6 down", "6 up", "55 up", "0 down", "0 up", "56 up"}));
}

TEST(KeyboardScript, aLineThatDoesNotParseNamesItsLineAndReason) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"keyboard", "script line 1: expected keyboard ansi|iso|jis"},
        {"keyboard dvorak", "script line 1: not a keyboard shape: dvorak"},
        {"keyboard ANSI", "script line 1: not a keyboard shape: ANSI"},
        {"press 78 0", "script line 1: no key 78 on the ansi keyboard"},
        {"keyboard jis\npress 80 0", "script line 2: no key 80 on the jis keyboard"},
        {"release -1 0", "script line 1: no key -1 on the ansi keyboard"},
        {"press shift 0", "script line 1: the key is not a whole number: shift"},
        {"press 55", "script line 1: expected press ID T"},
        {"press 55 0.5\nrelease 55 0.4", "script line 2: the time goes back"},
        {"bar - 0 1", "script line 1: the touch bar has items 1 to 8: 0"},
        {"bar com.spotify.client 6 1", "script line 1: the touch bar has items 1 to 5: 6"},
        {"bar 1 1", "script line 1: expected bar APP N T"},
        {"bar - one 1", "script line 1: the item is not a whole number: one"},
    };
    for (const auto& c : cases) {
        ScriptPlayer player;
        player.add<KeyboardLines>(nullptr);
        try {
            player.load(c.script);
            // Reached when load() accepts a bad script; the failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "loaded " << c.script;
        } catch (const ScriptError& error) {
            EXPECT_EQ(error.description(), c.message);
        }
    }
}

TEST(KeyboardScript, touchAndKeyboardLinesShareOneScript) {
    Lines out;
    ScriptPlayer player;
    const auto send = [&](const InputEvent& event) { out.push_back(written(event)); };
    player.add<TouchLines>(send, nullptr);
    player.add<KeyboardLines>(send);
    // The touch falls between the Shift tap and A. Its two events come out as "other", and Shift
    // still goes up after A, so touches do not use up the latch.
    player.load("press " + shift + " 0\nrelease " + shift + " 0.1\ndown 1 100 100 0.2\nup 1 100 100 0.3\n" +
                tap(a, 1, 1.1));
    player.playAll();
    EXPECT_EQ(out, (Lines{"56 down", "other", "other", "0 down", "0 up", "56 up"}));
}

}  // namespace
}  // namespace vel::tool
