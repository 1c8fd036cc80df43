/*
 * Compares the field's new text with the remembered one and turns the difference into key and text
 * events. update() finds the unchanged tail and head, moves the caret to the end of the changed
 * span, deletes it, types the replacement and moves to the new caret. The remembered text and
 * cursor must match the Mac's, so the events have to be posted completely and in order. The static
 * builders touch no member state, and key() looks characters up in a table derived from the U.S.
 * layout.
 */
#include "kit/keyboard/SystemKeyboardTranslator.hpp"

#include "kit/base/Graphemes.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/KeyboardLayout.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <algorithm>
#include <utility>

namespace vel {
namespace {

bool isASCII(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Byte-equal text is the common case; normalising is needed only where
// something outside ASCII differs.
bool sameCharacter(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isASCII(a) && isASCII(b)) return false;
    return canonicallyEqual(a, b);
}

void append(std::vector<InputEvent>& out, std::vector<InputEvent> more) {
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

std::vector<InputEvent> SystemKeyboardTranslator::update(std::string_view newText, std::int64_t caret) {
    // Example: "cat" with the caret at 3 becomes "cart" with the caret at 3. The tail "t" gives s
    // = 1 and the head "ca" gives p = 2, so the events are one left arrow, no deletes and the text
    // "r".
    auto next = graphemeClusters(newText);
    const auto n = static_cast<std::int64_t>(text.size());
    const auto m = static_cast<std::int64_t>(next.size());
    const std::int64_t c = std::clamp<std::int64_t>(caret, 0, m);

    // The unchanged tail may not reach left of the new caret, so an edit is
    // placed at the caret even where the same character repeats.
    std::int64_t s = 0;
    // When "aa" becomes "aaa" with the caret at 1, the limit is 2, so both old characters count as
    // tail and the new one goes in at the front.
    const std::int64_t suffixLimit = std::min(m - c, n);
    while (s < suffixLimit && sameCharacter(text[n - 1 - s], next[m - 1 - s])) ++s;
    std::int64_t p = 0;
    // Leaving out the tail stops head and tail from overlapping in repeated text, which would make
    // the delete count negative.
    const std::int64_t prefixLimit = std::min(n, m) - s;
    while (p < prefixLimit && sameCharacter(text[p], next[p])) ++p;

    // The delete key removes the character left of the caret, so the caret must first stand at the
    // right end of the old span.
    std::vector<InputEvent> events = cursorMoves(cursor, n - s);
    for (std::int64_t i = 0; i < n - s - p; ++i) append(events, tap(MacKeyCode::deleteKey));
    std::string inserted;
    for (std::int64_t i = p; i < m - s; ++i) inserted += next[i];
    append(events, typing(inserted));
    // Typing leaves the caret at m - s, which is never left of c because of the tail limit, so
    // these moves only go left.
    append(events, cursorMoves(m - s, c));

    text = std::move(next);
    cursor = c;
    return events;
}

std::vector<InputEvent> SystemKeyboardTranslator::moveCursor(std::int64_t to) {
    const std::int64_t c = std::clamp<std::int64_t>(to, 0, static_cast<std::int64_t>(text.size()));
    auto events = cursorMoves(cursor, c);
    cursor = c;
    return events;
}

void SystemKeyboardTranslator::reset() {
    text.clear();
    cursor = 0;
}

std::vector<InputEvent> SystemKeyboardTranslator::tap(std::uint16_t code) {
    return {InputEvent::Key{code, true}, InputEvent::Key{code, false}};
}

std::vector<InputEvent> SystemKeyboardTranslator::typing(std::string_view typed) {
    std::vector<InputEvent> events;
    std::string run;
    // Pending text goes out before the tap to keep the typed order: "ab\nc" gives the text "ab",
    // Return down and up, then the text "c".
    const auto flushThenTap = [&](std::uint16_t code) {
        if (!run.empty()) events.emplace_back(InputEvent::Text{std::exchange(run, {})});
        append(events, tap(code));
    };
    for (const auto& character : graphemeClusters(typed)) {
        // "\r\n" is a single grapheme cluster, so it makes one Return rather than two.
        if (character == "\n" || character == "\r\n") {
            flushThenTap(MacKeyCode::returnKey);
        } else if (character == "\t") {
            flushThenTap(MacKeyCode::tab);
        } else {
            run += character;
        }
    }
    if (!run.empty()) events.emplace_back(InputEvent::Text{std::move(run)});
    return events;
}

std::vector<InputEvent> SystemKeyboardTranslator::shortcut(const std::vector<std::uint16_t>& modifiers,
                                                           std::uint16_t key) {
    return keyChord(modifiers, key);
}

std::optional<KeyStroke> SystemKeyboardTranslator::key(std::string_view character) {
    const auto& table = keyTable();
    // Both the table's keys and the lookup are in NFC, so either spelling of a character finds the
    // same entry.
    const auto found = table.find(normalizedNFC(character));
    if (found == table.end()) return std::nullopt;
    return found->second;
}

const std::map<std::string, KeyStroke>& SystemKeyboardTranslator::keyTable() {
    static const std::map<std::string, KeyStroke> table = [] {
        std::map<std::string, KeyStroke> built{
            {" ", {MacKeyCode::space, false}},
            {"\n", {MacKeyCode::returnKey, false}},
            {"\t", {MacKeyCode::tab, false}},
        };
        const auto put = [&](const std::string& character, KeyStroke stroke) {
            built.insert_or_assign(normalizedNFC(character), stroke);
        };
        for (const auto& key : KeyboardLayout::usMac().keys) {
            const auto code = key.keyCode();
            if (!code || key.style != KeySpec::Style::character || graphemeCount(key.label) != 1) continue;
            const auto first = decodeUTF8At(key.label, 0);
            // Letter keys are captioned with the capital alone, so both cases are derived from it:
            // "Q" gives "q" without Shift and "Q" with it.
            if (first && isLetter(first->value)) {
                put(lowercased(key.label), {*code, false});
                put(uppercased(key.label), {*code, true});
            } else {
                put(key.label, {*code, false});
                if (key.shiftLabel && !key.shiftLabel->empty()) {
                    put(graphemePrefix(*key.shiftLabel, 1), {*code, true});
                }
            }
        }
        return built;
    }();
    return table;
}

std::vector<InputEvent> SystemKeyboardTranslator::cursorMoves(std::int64_t from, std::int64_t to) {
    std::vector<InputEvent> events;
    const std::uint16_t arrow = to > from ? MacKeyCode::rightArrow : MacKeyCode::leftArrow;
    // Equal positions give no events, whichever arrow was picked above.
    for (std::int64_t i = std::min(from, to); i < std::max(from, to); ++i) append(events, tap(arrow));
    return events;
}

}  // namespace vel
