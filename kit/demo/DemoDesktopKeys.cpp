// What keys, media keys and typing do on the demo desktop.
#include "kit/base/Graphemes.hpp"
#include "kit/base/VelText.hpp"
#include "kit/demo/DemoDesktop.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <algorithm>
#include <array>

namespace vel {
namespace {

namespace K = MacKeyCode;

// Past this many characters the text keeps only its last `keptCharacters`,
// so a long session never grows without end.
constexpr std::size_t maxCharacters = 4000;
// Cutting well below the limit leaves room for 1000 more characters, so the cut does not repeat on
// each key once the limit is passed.
constexpr std::size_t keptCharacters = 3000;
constexpr double mediaStep = 0.0625;

struct KeyText {
    std::uint16_t code;
    const char* plain;
    const char* shifted;
};

// The US layout.
constexpr std::array<KeyText, 48> keyTexts{{
    {K::a, "a", "A"},   {K::s, "s", "S"},   {K::d, "d", "D"},       {K::f, "f", "F"},       {K::h, "h", "H"},
    {K::g, "g", "G"},   {K::z, "z", "Z"},   {K::x, "x", "X"},       {K::c, "c", "C"},       {K::v, "v", "V"},
    {K::b, "b", "B"},   {K::q, "q", "Q"},   {K::w, "w", "W"},       {K::e, "e", "E"},       {K::r, "r", "R"},
    {K::y, "y", "Y"},   {K::t, "t", "T"},   {K::o, "o", "O"},       {K::u, "u", "U"},       {K::i, "i", "I"},
    {K::p, "p", "P"},   {K::l, "l", "L"},   {K::j, "j", "J"},       {K::k, "k", "K"},       {K::n, "n", "N"},
    {K::m, "m", "M"},   {K::one, "1", "!"}, {K::two, "2", "@"},     {K::three, "3", "#"},   {K::four, "4", "$"},
    {K::five, "5", "%"}, {K::six, "6", "^"}, {K::seven, "7", "&"},  {K::eight, "8", "*"},   {K::nine, "9", "("},
    {K::zero, "0", ")"}, {K::minus, "-", "_"}, {K::equal, "=", "+"}, {K::leftBracket, "[", "{"},
    {K::rightBracket, "]", "}"}, {K::backslash, "\\", "|"}, {K::semicolon, ";", ":"}, {K::quote, "'", "\""},
    {K::comma, ",", "<"}, {K::period, ".", ">"}, {K::slash, "/", "?"}, {K::grave, "`", "~"}, {K::space, " ", " "},
}};

// The shortcut toasts are shown as they are: they name keys, not words.
constexpr const char* goToYourMac = "⌘ shortcuts go to your computer";

// The toasts that ⌘ alone and ⌃⌘ share.
const char* commandToast(std::uint16_t code) {
    // Null sends the caller on to its own switch. Since this one is asked first, a case for the
    // same key in either of those switches would never run.
    switch (code) {
        case K::z: return "⌘Z  Undo";
        case K::c: return "⌘C  Copied";
        case K::v: return "⌘V  Pasted";
        case K::equal: return "⌘+  Zoom in";
        case K::minus: return "⌘−  Zoom out";
        case K::tab: return "⌘Tab  Switch apps";
        default: return nullptr;
    }
}

}  // namespace

// Keys without an entry, such as return, tab and the arrows, give none; `pressKey` deals with
// those it knows before it asks here.
std::optional<std::string> DemoDesktop::character(std::uint16_t code, bool shift) {
    const auto it = std::find_if(keyTexts.begin(), keyTexts.end(), [&](const KeyText& k) { return k.code == code; });
    if (it == keyTexts.end()) return std::nullopt;
    return shift ? it->shifted : it->plain;
}

// Works from the most modifiers to the fewest. Both command blocks return on every path, so a key
// pressed with ⌘ never types, and shift matters only for the character lookup at the end.
void DemoDesktop::pressKey(std::uint16_t code) {
    auto& s = state_;
    // Has to come before the test for ⌘ alone, which also matches while control is held and would
    // answer ⌃⌘Q with a toast instead of locking.
    if (s.control && s.command) {
        if (const char* toast = commandToast(code)) return showToast(toast);
        switch (code) {
            case K::a: s.selectedAll = true; return changed();
            case K::d: return showToast("⌃⌘D  Look Up");
            case K::f: return showToast("⌃⌘F  Full screen");
            case K::q:
                s.locked = true;
                // A locked desktop drops button releases, so a drag left open here would go on
                // moving its window with the pointer.
                s.dragging.reset();
                return changed();
            case K::space: return showToast("⌃⌘Space  Emoji & Symbols");
            case K::deleteKey:
                s.text.clear();
                s.selectedAll = false;
                return changed();
            // The arrows do the same here as with control alone, further down.
            case K::leftArrow: return switchSpace(0);
            case K::rightArrow: return switchSpace(1);
            case K::downArrow: return showToast("⌃↓  App windows");
            case K::upArrow: return showToast("⌃↑  Mission Control");
            default: return showToast(goToYourMac);
        }
    }
    if (s.command) {
        if (const char* toast = commandToast(code)) return showToast(toast);
        switch (code) {
            // Only sets a mark: the text stays until the next typing or deletion replaces it, and
            // escape takes the mark away.
            case K::a: s.selectedAll = true; return changed();
            case K::space: return showToast("⌘Space  Spotlight");
            case K::deleteKey:
                s.text.clear();
                s.selectedAll = false;
                return changed();
            default: return showToast(goToYourMac);
        }
    }
    // Control alone, or no modifier; option is ignored.
    switch (code) {
        // Passed as a lone line break, the exact string `autoIndent` looks for when it indents a
        // new line in code mode.
        case K::returnKey: return type("\n");
        // Four spaces equal one indentation level, so in code mode a closing brace can take them
        // away again.
        case K::tab: return type("    ");
        case K::deleteKey:
        // Text is edited only at its end, so both delete keys remove the last character.
        case K::forwardDelete: return deleteBackward();
        case K::escape: s.selectedAll = false; return changed();
        case K::f11: return showToast(VelText::translate("F11  Show desktop"));
        // With no caret to move, these keys and the arrows without control do nothing.
        case K::home:
        case K::pageUp:
        case K::end:
        case K::pageDown: return;
        case K::leftArrow:
            if (s.control) switchSpace(0);
            return;
        case K::rightArrow:
            if (s.control) switchSpace(1);
            return;
        case K::downArrow:
            if (s.control) showToast("⌃↓  App windows");
            return;
        case K::upArrow:
            if (s.control) showToast("⌃↑  Mission Control");
            return;
        case K::dictation: return showToast(VelText::translate("Dictation"));
        case K::doNotDisturb: return showToast(VelText::translate("Focus: Do Not Disturb"));
        default:
            // Control does not stop a letter from being typed: only shift selects the other
            // column.
            if (auto typed = character(code, s.shift)) type(*typed);
            return;
    }
}

// Level keys replace the indicator and restart its time even at a limit, so a press at full volume
// still shows the bar.
void DemoDesktop::pressMedia(MediaKey key) {
    auto& s = state_;
    const double t = time();
    switch (key) {
        case MediaKey::volumeUp:
            s.volume = std::min(s.volume + mediaStep, 1.0);
            s.hud = HUD{HUDKind::volume, s.volume, t};
            break;
        case MediaKey::volumeDown:
            s.volume = std::max(s.volume - mediaStep, 0.0);
            s.hud = HUD{HUDKind::volume, s.volume, t};
            break;
        case MediaKey::brightnessUp:
            s.brightness = std::min(s.brightness + mediaStep, 1.0);
            s.hud = HUD{HUDKind::brightness, s.brightness, t};
            break;
        case MediaKey::brightnessDown:
            // Stops at 0.1, off the grid of sixteenths: from 1.0, fourteen presses reach 0.125 and
            // the fifteenth gives 0.1, after which one step up gives 0.1625.
            s.brightness = std::max(s.brightness - mediaStep, 0.1);
            s.hud = HUD{HUDKind::brightness, s.brightness, t};
            break;
        // The stored volume is left alone, so the next volume key steps on from where it was.
        case MediaKey::mute: s.hud = HUD{HUDKind::muted, 0, t}; break;
        case MediaKey::keyboardLightUp:
        // The state holds no keyboard light level, so both directions show the same fixed one.
        case MediaKey::keyboardLightDown: s.hud = HUD{HUDKind::keyboardLight, 0.6, t}; break;
        // Returns early because `showToast` already raises the revision.
        case MediaKey::playPause: return showToast(VelText::translate("Play / Pause"));
        case MediaKey::next: return showToast(VelText::translate("Next track"));
        case MediaKey::previous: return showToast(VelText::translate("Previous track"));
    }
    changed();
}

void DemoDesktop::type(const std::string& typed) {
    auto& s = state_;
    // Must happen before `autoIndent` runs, which takes the indentation from the text as it then
    // stands.
    if (s.selectedAll) {
        s.text.clear();
        s.selectedAll = false;
    }
    // The right side is evaluated in full before the append; for a closing brace it may first
    // shorten this same text by four spaces.
    s.text += codeMode ? autoIndent(typed) : typed;
    // Every character takes a byte at least, so a short text needs no count.
    if (s.text.size() > maxCharacters && graphemeCount(s.text) > maxCharacters)
        s.text = graphemeSuffix(s.text, keptCharacters);
    s.lastEdit = time();
    // Typed text lands in the first window, so that window comes to the front.
    s.front = 0;
    changed();
}

void DemoDesktop::deleteBackward() {
    auto& s = state_;
    if (s.selectedAll) {
        s.text.clear();
        s.selectedAll = false;
    } else {
        // Removes a whole grapheme, so an emoji of several bytes goes in one press and no broken
        // UTF-8 is left behind.
        s.text = droppingLastGrapheme(s.text);
    }
    s.lastEdit = time();
    s.front = 0;
    changed();
}

void DemoDesktop::switchSpace(int target) {
    auto& s = state_;
    if (target == s.space) {
        s.toast = Toast{VelText::translate(target == 0 ? "Already on Desktop 1" : "Already on Desktop 2"), time()};
    } else {
        // Takes the old desktop before the next line overwrites it, since the slide needs to know
        // where it began.
        s.spaceChange = SpaceChange{s.space, time()};
        s.space = target;
    }
    changed();
}

}  // namespace vel
