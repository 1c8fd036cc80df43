/*
 * Builds the laptop layout of a shape by running four row functions over one Builder, which
 * collects the keys and is emptied into the finished layout. Key ids are positions in that list,
 * so the order of the calls, and of the keys within each row function, decides them. Coordinates
 * are written out by hand: every row has to end at x = 15, and a width changed in one place must
 * be made up by its neighbours. The shapes differ only in the branches on is(), and their captions
 * may differ where the key codes agree.
 */
#include "kit/keyboard/KeyboardLayout.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <string>
#include <utility>

// The Mac laptop keyboard of each shape, row by row, left to right.
namespace vel {
namespace {

using Style = KeySpec::Style;
using Align = KeySpec::LabelAlignment;

// Captions for one place on the keyboard. `label` must not be null, since it is copied into a
// string.
struct Caption {
    const char* label;
    const char* shiftLabel;  // null: none
    std::uint16_t code;
};

// Holds the shape being built and the keys so far; the row functions ask it for the shape and add
// to it.
class Builder {
public:
    explicit Builder(KeyboardShape shape) : shape_(shape) {}

    // The returned reference points into `keys_` and may dangle after the next add, which can
    // reallocate the vector. Callers therefore set optional fields such as `compactSymbol` on it
    // at once.
    KeySpec& add(KeySpec key) {
        key.id = static_cast<std::int64_t>(keys_.size());
        keys_.push_back(std::move(key));
        return keys_.back();
    }

    // An ordinary 1 × 1 character key.
    KeySpec& character(Caption caption, double x, double y, double width = 1) {
        KeySpec key{.label = caption.label,
                    .action = KeySpec::Key{caption.code},
                    .rect = {x, y, width, 1}};
        if (caption.shiftLabel) key.shiftLabel = caption.shiftLabel;
        return add(std::move(key));
    }

    // Modifier here is the drawing style. Tab, delete, return, 英数 and かな use it too, yet
    // KeySpec::isModifier() is false for them because it looks at the action and its code.
    KeySpec& modifier(std::string label, KeySpec::Action action, Rect rect, Align alignment) {
        return add({.label = std::move(label), .action = std::move(action), .rect = rect, .style = Style::modifier,
                    .alignment = alignment});
    }

    bool is(KeyboardShape shape) const { return shape_ == shape; }
    // Moves the keys out, so it has to be the last use of the builder.
    std::vector<KeySpec> take() { return std::move(keys_); }

private:
    KeyboardShape shape_;
    std::vector<KeySpec> keys_;
};

void functionRow(Builder& b) {
    b.add({.label = "esc", .action = KeySpec::Key{MacKeyCode::escape}, .rect = {0, 0, 1.6, 1},
           .style = Style::function, .alignment = Align::leading});
    struct FKey {
        KeySpec::Action action;
        const char* symbol;
    };
    // In F-key order, since the caption and the position below come from the index. Each entry
    // also carries its own F-key code, used while fn is held, which must match its place in the
    // table.
    const FKey fKeys[12] = {
        {KeySpec::Media{MediaKey::brightnessDown, MacKeyCode::f1}, "sun.min"},
        {KeySpec::Media{MediaKey::brightnessUp, MacKeyCode::f2}, "sun.max"},
        {KeySpec::Shortcut{{MacKeyCode::control}, MacKeyCode::upArrow, MacKeyCode::f3}, "rectangle.3.group"},
        {KeySpec::Shortcut{{MacKeyCode::command}, MacKeyCode::space, MacKeyCode::f4}, "magnifyingglass"},
        {KeySpec::Dictation{MacKeyCode::f5}, "mic"},
        {KeySpec::Shortcut{{}, MacKeyCode::doNotDisturb, MacKeyCode::f6}, "moon"},
        {KeySpec::Media{MediaKey::previous, MacKeyCode::f7}, "backward"},
        {KeySpec::Media{MediaKey::playPause, MacKeyCode::f8}, "playpause"},
        {KeySpec::Media{MediaKey::next, MacKeyCode::f9}, "forward"},
        {KeySpec::Media{MediaKey::mute, MacKeyCode::f10}, "speaker.slash"},
        {KeySpec::Media{MediaKey::volumeDown, MacKeyCode::f11}, "speaker.wave.1"},
        {KeySpec::Media{MediaKey::volumeUp, MacKeyCode::f12}, "speaker.wave.3"},
    };
    for (int n = 1; n <= 12; ++n) {
        // Appended rather than "F" + text: GCC 12 takes that for an
        // overlapping copy at -O3 (GCC bug 105651).
        std::string name = "F";
        name += std::to_string(n);
        // F1 starts at 1.6, where esc ends. F12 starts at 1.6 + 11 × 1.03 = 12.93 and ends at
        // 13.96, where the Touch ID key begins and fills the row to 15.
        b.add({.label = "",
               .symbol = fKeys[n - 1].symbol,
               .subLabel = std::move(name),
               .action = fKeys[n - 1].action,
               .rect = {1.6 + (n - 1) * 1.03, 0, 1.03, 1},
               .style = Style::function});
    }
    b.add({.label = "", .action = KeySpec::TouchID{}, .rect = {13.96, 0, 1.04, 1}, .style = Style::function});
}

void numberRow(Builder& b) {
    // Every shape must come to 13 keys of one unit, because delete starts at x = 13. ANSI and ISO
    // have one key before "1", the eleven shared keys and one after; JIS has none before and two
    // after.
    std::vector<Caption> row;
    if (b.is(KeyboardShape::ansi)) row.push_back({"`", "~", MacKeyCode::grave});
    if (b.is(KeyboardShape::iso)) row.push_back({"§", "±", MacKeyCode::isoSection});
    row.insert(row.end(), {{"1", "!", MacKeyCode::one},
                           {"2", "@", MacKeyCode::two},
                           {"3", "#", MacKeyCode::three},
                           {"4", "$", MacKeyCode::four},
                           {"5", "%", MacKeyCode::five},
                           {"6", "^", MacKeyCode::six},
                           {"7", "&", MacKeyCode::seven},
                           {"8", "*", MacKeyCode::eight},
                           {"9", "(", MacKeyCode::nine},
                           {"0", ")", MacKeyCode::zero},
                           {"-", "_", MacKeyCode::minus}});
    if (b.is(KeyboardShape::jis)) {
        // A code names a place, not a character, so "^" goes out with the code that the other
        // shapes caption "=".
        row.insert(row.end(), {{"^", "~", MacKeyCode::equal}, {"¥", "|", MacKeyCode::jisYen}});
    } else {
        row.push_back({"=", "+", MacKeyCode::equal});
    }
    for (std::size_t i = 0; i < row.size(); ++i) b.character(row[i], static_cast<double>(i), 1);
    b.modifier("delete", KeySpec::Key{MacKeyCode::deleteKey}, {13, 1, 2, 1}, Align::trailing).compactSymbol =
        "delete.left";
}

void letterRows(Builder& b) {
    b.modifier("tab", KeySpec::Key{MacKeyCode::tab}, {0, 2, 1.5, 1}, Align::leading).compactSymbol =
        "arrow.right.to.line";
    const Caption top[] = {{"Q", nullptr, MacKeyCode::q}, {"W", nullptr, MacKeyCode::w}, {"E", nullptr, MacKeyCode::e},
                           {"R", nullptr, MacKeyCode::r}, {"T", nullptr, MacKeyCode::t}, {"Y", nullptr, MacKeyCode::y},
                           {"U", nullptr, MacKeyCode::u}, {"I", nullptr, MacKeyCode::i}, {"O", nullptr, MacKeyCode::o},
                           {"P", nullptr, MacKeyCode::p}};
    // Q to P cover x = 1.5 to 11.5, and the two bracket places take the row to 13.5. What follows
    // there is the ANSI backslash, 1.5 wide, or the upper part of the tall return.
    for (int i = 0; i < 10; ++i) b.character(top[i], 1.5 + i, 2);
    if (b.is(KeyboardShape::jis)) {
        b.character({"@", "`", MacKeyCode::leftBracket}, 11.5, 2);
        b.character({"[", "{", MacKeyCode::rightBracket}, 12.5, 2);
    } else {
        b.character({"[", "{", MacKeyCode::leftBracket}, 11.5, 2);
        b.character({"]", "}", MacKeyCode::rightBracket}, 12.5, 2);
        if (b.is(KeyboardShape::ansi)) b.character({"\\", "|", MacKeyCode::backslash}, 13.5, 2, 1.5);
    }

    b.modifier("caps lock", KeySpec::CapsLock{}, {0, 3, 1.75, 1}, Align::leading).compactSymbol = "capslock";
    const Caption home[] = {{"A", nullptr, MacKeyCode::a}, {"S", nullptr, MacKeyCode::s},
                            {"D", nullptr, MacKeyCode::d}, {"F", nullptr, MacKeyCode::f},
                            {"G", nullptr, MacKeyCode::g}, {"H", nullptr, MacKeyCode::h},
                            {"J", nullptr, MacKeyCode::j}, {"K", nullptr, MacKeyCode::k},
                            {"L", nullptr, MacKeyCode::l}};
    // The row starts at 1.75, after caps lock, so L ends at 10.75 where the punctuation keys
    // begin.
    for (int i = 0; i < 9; ++i) b.character(home[i], 1.75 + i, 3);
    if (b.is(KeyboardShape::jis)) {
        b.character({";", "+", MacKeyCode::semicolon}, 10.75, 3);
        b.character({":", "*", MacKeyCode::quote}, 11.75, 3);
        // Same place and code as the ISO backslash key below; only the captions differ.
        b.character({"]", "}", MacKeyCode::backslash}, 12.75, 3);
    } else {
        b.character({";", ":", MacKeyCode::semicolon}, 10.75, 3);
        b.character({"'", "\"", MacKeyCode::quote}, 11.75, 3);
        if (b.is(KeyboardShape::iso)) b.character({"\\", "|", MacKeyCode::backslash}, 12.75, 3);
    }
    if (b.is(KeyboardShape::ansi)) {
        b.modifier("return", KeySpec::Key{MacKeyCode::returnKey}, {12.75, 3, 2.25, 1}, Align::trailing)
            .compactSymbol = "return";
    } else {
        // The tall return spans rows 2 and 3; the key left of it in row 3
        // reaches into its lower part.
        auto& key = b.modifier("return", KeySpec::Key{MacKeyCode::returnKey}, {13.5, 2, 1.5, 2}, Align::trailing);
        key.compactSymbol = "return";
        // The key to the left covers 12.75 to 13.75 in row 3, while the return's rectangle starts
        // at 13.5. Cutting out that quarter unit gives a point such as (13.6, 3.5) to the left key
        // alone; otherwise both would contain it.
        key.cutout = Rect{13.5, 3, 0.25, 1};
    }

    // ISO fits an extra key between shift and Z. Its shift of 1.25 plus that key makes 2.25, so Z
    // starts at the same x in every shape.
    const double shiftWidth = b.is(KeyboardShape::iso) ? 1.25 : 2.25;
    b.modifier("shift", KeySpec::Key{MacKeyCode::shift}, {0, 4, shiftWidth, 1}, Align::leading).compactSymbol =
        "shift";
    if (b.is(KeyboardShape::iso)) b.character({"`", "~", MacKeyCode::grave}, 1.25, 4);
    const Caption bottom[] = {{"Z", nullptr, MacKeyCode::z}, {"X", nullptr, MacKeyCode::x},
                              {"C", nullptr, MacKeyCode::c}, {"V", nullptr, MacKeyCode::v},
                              {"B", nullptr, MacKeyCode::b}, {"N", nullptr, MacKeyCode::n},
                              {"M", nullptr, MacKeyCode::m}, {",", "<", MacKeyCode::comma},
                              {".", ">", MacKeyCode::period}, {"/", "?", MacKeyCode::slash}};
    for (int i = 0; i < 10; ++i) b.character(bottom[i], 2.25 + i, 4);
    // Slash ends at 12.25, so shift takes the remaining 2.75. On JIS the underscore key uses one
    // unit of that and shift shrinks to 1.75, still ending at 15.
    Rect rightShift{12.25, 4, 2.75, 1};
    if (b.is(KeyboardShape::jis)) {
        b.character({"_", nullptr, MacKeyCode::jisUnderscore}, 12.25, 4);
        rightShift = {13.25, 4, 1.75, 1};
    }
    b.modifier("shift", KeySpec::Key{MacKeyCode::rightShift}, rightShift, Align::trailing).compactSymbol = "shift";
}

void bottomRow(Builder& b) {
    b.modifier("fn", KeySpec::Fn{}, {0, 5, 1, 1}, Align::leading).symbol = "globe";
    b.modifier("control", KeySpec::Key{MacKeyCode::control}, {1, 5, 1, 1}, Align::trailing).symbol = "control";
    b.modifier("option", KeySpec::Key{MacKeyCode::option}, {2, 5, 1, 1}, Align::trailing).symbol = "option";
    b.modifier("command", KeySpec::Key{MacKeyCode::command}, {3, 5, 1.25, 1}, Align::trailing).symbol = "command";
    // Both branches start at 4.25 and must end at 12, where the arrows begin. JIS gets there with
    // 1 + 4 + 1 + 1.75 and has no right option key; the others use 5.5 + 1.25 + 1.
    if (b.is(KeyboardShape::jis)) {
        b.modifier("英数", KeySpec::Key{MacKeyCode::jisEisu}, {4.25, 5, 1, 1}, Align::trailing);
        // The label stays empty until labeled() puts the input source name on it, and the space
        // style is how labeled() finds this key.
        b.add({.label = "", .action = KeySpec::Key{MacKeyCode::space}, .rect = {5.25, 5, 4, 1}, .style = Style::space});
        b.modifier("かな", KeySpec::Key{MacKeyCode::jisKana}, {9.25, 5, 1, 1}, Align::leading);
        b.modifier("command", KeySpec::Key{MacKeyCode::rightCommand}, {10.25, 5, 1.75, 1}, Align::leading).symbol =
            "command";
    } else {
        b.add({.label = "", .action = KeySpec::Key{MacKeyCode::space}, .rect = {4.25, 5, 5.5, 1},
               .style = Style::space});
        b.modifier("command", KeySpec::Key{MacKeyCode::rightCommand}, {9.75, 5, 1.25, 1}, Align::leading).symbol =
            "command";
        b.modifier("option", KeySpec::Key{MacKeyCode::rightOption}, {11, 5, 1, 1}, Align::leading).symbol = "option";
    }
    // Half-height keys, with up and down sharing the column at x = 13. The space above the left
    // and right arrows belongs to no key, so KeyboardLayout::key() settles touches there by
    // distance.
    const std::pair<const char*, std::pair<std::uint16_t, Point>> arrows[] = {
        {"arrowtriangle.left.fill", {MacKeyCode::leftArrow, {12, 5.5}}},
        {"arrowtriangle.up.fill", {MacKeyCode::upArrow, {13, 5}}},
        {"arrowtriangle.down.fill", {MacKeyCode::downArrow, {13, 5.5}}},
        {"arrowtriangle.right.fill", {MacKeyCode::rightArrow, {14, 5.5}}},
    };
    for (const auto& [symbol, place] : arrows) {
        b.add({.label = "", .symbol = symbol, .action = KeySpec::Key{place.first},
               .rect = {place.second.x, place.second.y, 1, 0.5}, .style = Style::arrow});
    }
}

const char* layoutName(KeyboardShape shape) {
    switch (shape) {
        case KeyboardShape::iso: return "ISO";
        case KeyboardShape::jis: return "JIS";
        case KeyboardShape::ansi: break;
    }
    return "U.S.";
}

}  // namespace

// For ANSI the four calls add 14, 14, 39 and 11 keys, 78 in all. On ISO and JIS the return key is
// added after the row 3 keys beside it, so its id follows theirs although it starts in row 2.
KeyboardLayout KeyboardLayout::macBook(KeyboardShape shape) {
    Builder b(shape);
    functionRow(b);
    numberRow(b);
    letterRows(b);
    bottomRow(b);
    return {.name = layoutName(shape), .width = 15, .height = 6, .keys = b.take(), .shape = shape};
}

}  // namespace vel
