#pragma once

#include "kit/mac/MacKeyboardInfo.hpp"
#include "kit/protocol/messages/InputEvent.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// Turns the edits of the phone's own system keyboard into Mac key events.
// That keyboard edits a hidden text field, not keys, so the translator keeps
// the field as last seen and answers each change with the moves, deletes and
// text that make the Mac's text follow. Characters are grapheme clusters
// compared under canonical equivalence ("é" equals "e" + U+0301), and the
// caret counts them. A plain value; the static builders are thread-safe.
struct SystemKeyboardTranslator {
    std::vector<std::string> text;  // one grapheme cluster each
    std::int64_t cursor = 0;        // 0 ... text.size()

    // The events that bring the Mac's text in line with the field's new text
    // and caret (clamped to the text); remembers them.
    std::vector<InputEvent> update(std::string_view newText, std::int64_t caret);
    // The arrow taps to a caret (clamped to the text); remembers it.
    std::vector<InputEvent> moveCursor(std::int64_t to);
    // Forgets the text and caret without sending anything.
    void reset();

    // A key down and up.
    static std::vector<InputEvent> tap(std::uint16_t code);
    // Text events for runs of text, with Return and Tab as key taps.
    static std::vector<InputEvent> typing(std::string_view text);
    // The chord builder (see keyChord).
    static std::vector<InputEvent> shortcut(const std::vector<std::uint16_t>& modifiers, std::uint16_t key);
    // The U.S. key of one character, from keyTable; none when no key types it.
    static std::optional<KeyStroke> key(std::string_view character);
    // Character (in NFC) → key and Shift, from the U.S. layout; built once.
    static const std::map<std::string, KeyStroke>& keyTable();
    // Right- or left-arrow taps from one caret position to another.
    static std::vector<InputEvent> cursorMoves(std::int64_t from, std::int64_t to);
};

}  // namespace vel
