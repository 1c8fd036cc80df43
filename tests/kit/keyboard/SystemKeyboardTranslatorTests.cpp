/*
 * Checks how edits reported as a whole text and a caret are turned back into key presses and typed
 * text. The translator remembers the last text and caret, and each update yields the events that
 * lead from there to the new state. Order therefore matters: a test first brings the translator to
 * a known state, then looks at the events of the next call. Events are written as short strings,
 * so an expected sequence can be read in one line.
 */
#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/SystemKeyboardTranslator.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace vel {
namespace {

// Events as short words: "<12" key down, ">12" key up, "'text'" a text event.
std::string script(const std::vector<InputEvent>& events) {
    std::ostringstream out;
    for (const auto& event : events) {
        // The separator goes before each event but the first, so no events at all give an empty
        // string.
        if (!out.str().empty()) out << ' ';
        if (const auto* key = event.as<InputEvent::Key>()) {
            out << (key->down ? '<' : '>') << key->code;
        } else if (const auto* text = event.as<InputEvent::Text>()) {
            out << '\'' << text->text << '\'';
        } else {
            out << '?';
        }
    }
    return out.str();
}

// The size in bytes is never less than the number of characters, so the clamped caret lands at the
// end: "a🇫🇷" has 9 bytes but 2 characters. The caret is then moved to its place, and the events of
// both steps are dropped.
SystemKeyboardTranslator seen(std::string_view text, std::int64_t caret) {
    SystemKeyboardTranslator t;
    t.update(text, static_cast<std::int64_t>(text.size()));
    t.moveCursor(caret);
    return t;
}

TEST(SystemKeyboardTranslator, updatesTurnEditsIntoMovesDeletesAndText) {
    struct Case {
        const char* name;
        const char* oldText;
        std::int64_t oldCaret;
        const char* newText;
        std::int64_t newCaret;
        const char* events;
    };
    // Codes 123 and 124 move left and right, 51 deletes backwards. In "abcd" to "aXcd" the ends
    // "a" and "cd" are kept, so the caret goes left twice to stand after "b", deletes it and types
    // "X". Clearing "abc" with the caret at 2 first needs one step right, because deleting only
    // works leftwards. In a run such as "aaa" the place of the new letter is ambiguous, and the
    // caret decides it: going from 1 to 2 takes no moves.
    const Case cases[] = {
        {"first letter", "", 0, "a", 1, "'a'"},
        {"hello to help", "hello", 5, "help", 4, "<51 >51 <51 >51 'p'"},
        {"insert in a run", "aaa", 1, "aaaa", 2, "'a'"},
        {"caret only", "abc", 3, "abc", 1, "<123 >123 <123 >123"},
        {"edit left of the caret", "abcd", 4, "aXcd", 2, "<123 >123 <123 >123 <51 >51 'X'"},
        {"caret clamped", "ab", 2, "abc", 99, "'c'"},
        {"negative caret", "ab", 2, "abc", -4, "'c' <123 >123 <123 >123 <123 >123"},
        {"cleared", "abc", 2, "", 0, "<124 >124 <51 >51 <51 >51 <51 >51"},
        {"new line typed", "ab", 2, "ab\ncd", 5, "<36 >36 'cd'"},
        // Characters are grapheme clusters compared canonically.
        {"same character, other form", "caf\u00E9", 4, "cafe\u0301", 4, ""},
        {"skin tone is one character", "👍", 1, "👍🏽", 1, "<51 >51 '👍🏽'"},
        {"a flag goes with one delete", "a🇫🇷", 2, "a", 1, "<51 >51"},
        {"emoji with skin tone deleted", "👍🏽b", 1, "b", 0, "<51 >51"},
    };
    for (const auto& c : cases) {
        auto t = seen(c.oldText, c.oldCaret);
        EXPECT_EQ(script(t.update(c.newText, c.newCaret)), c.events) << c.name;
    }
}

TEST(SystemKeyboardTranslator, remembersTheStateAndForgetsItOnReset) {
    SystemKeyboardTranslator t;
    EXPECT_EQ(script(t.update("xy", 2)), "'xy'");
    EXPECT_EQ(t.text, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(t.cursor, 2);
    EXPECT_EQ(script(t.update("xy", 2)), "");
    // Reset drops the remembered text without producing events, so the same "xy" that just gave
    // nothing is typed in full again.
    t.reset();
    EXPECT_TRUE(t.text.empty());
    EXPECT_EQ(t.cursor, 0);
    EXPECT_EQ(script(t.update("xy", 2)), "'xy'");

    // moveCursor clamps and remembers.
    auto five = seen("hello", 5);
    // 99 is clamped to 5, where the caret already is, so nothing is sent. The later -1 becomes 0
    // and takes three steps from 3.
    EXPECT_EQ(script(five.moveCursor(99)), "");
    EXPECT_EQ(script(five.moveCursor(3)), "<123 >123 <123 >123");
    EXPECT_EQ(five.cursor, 3);
    EXPECT_EQ(script(five.moveCursor(-1)), "<123 >123 <123 >123 <123 >123");
    EXPECT_EQ(five.cursor, 0);
}

TEST(SystemKeyboardTranslator, typingSplitsAtReturnsAndTabs) {
    EXPECT_EQ(script(SystemKeyboardTranslator::typing("a\nb\tc")), "'a' <36 >36 'b' <48 >48 'c'");
    // A lone carriage return stays text, but together with a line feed it forms one grapheme
    // cluster and becomes a single press of Return.
    EXPECT_EQ(script(SystemKeyboardTranslator::typing("\r")), "'\r'");
    EXPECT_EQ(script(SystemKeyboardTranslator::typing("x\r\ny")), "'x' <36 >36 'y'");
    EXPECT_EQ(script(SystemKeyboardTranslator::typing("\n\n")), "<36 >36 <36 >36");
    EXPECT_EQ(script(SystemKeyboardTranslator::typing("")), "");
    EXPECT_EQ(script(SystemKeyboardTranslator::tap(53)), "<53 >53");
    EXPECT_EQ(script(SystemKeyboardTranslator::cursorMoves(2, 2)), "");
    EXPECT_EQ(SystemKeyboardTranslator::shortcut({59, 55}, 12), keyChord({59, 55}, 12));
}

TEST(SystemKeyboardTranslator, keyTableOfTheUSLayout) {
    struct Case {
        const char* character;
        std::optional<KeyStroke> key;
    };
    // The flag says whether Shift is held, so "A" and "a" share code 0. The accented and section
    // characters have no single key on this layout in either written form, and neither an empty
    // string nor two characters can name one.
    const Case cases[] = {
        {"A", KeyStroke{0, true}},    {"a", KeyStroke{0, false}},  {"!", KeyStroke{18, true}},
        {" ", KeyStroke{49, false}},  {"\n", KeyStroke{36, false}}, {"\t", KeyStroke{48, false}},
        {"`", KeyStroke{50, false}},  {"~", KeyStroke{50, true}},  {"\"", KeyStroke{39, true}},
        {"|", KeyStroke{42, true}},   {"?", KeyStroke{44, true}},  {"z", KeyStroke{6, false}},
        {"é", std::nullopt},          {"e\u0301", std::nullopt},   {"§", std::nullopt},
        {"", std::nullopt},           {"ab", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SystemKeyboardTranslator::key(c.character), c.key) << c.character;
    // 26 letters twice, 21 other keys with a shifted character each, and
    // space, return and tab.
    EXPECT_EQ(SystemKeyboardTranslator::keyTable().size(), 26u * 2 + 21 * 2 + 3);
}

}  // namespace
}  // namespace vel
