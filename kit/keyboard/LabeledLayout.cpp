/*
 * Copies a layout and rewrites the captions of its character keys from the Mac's caps, matched by
 * key code. Positions, actions and ids stay as they were, so hit tests and sent codes do not
 * depend on the captions. A key with no matching cap, or whose cap has an unusable base, keeps its
 * built-in caption.
 */
#include "kit/keyboard/KeyboardLayout.hpp"

#include "kit/base/Graphemes.hpp"
#include "kit/base/Unicode.hpp"

#include <map>

namespace vel {
namespace {

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// A caption can go on a key when it is one visible character: a dead key
// that yields a pair, a space or a control character cannot.
bool usable(std::string_view caption) {
    const auto first = decodeUTF8At(caption, 0);
    return first && !isControl(first->value) && !isWhitespaceOrNewline(first->value) && graphemeCount(caption) == 1;
}

bool usableIfPresent(const std::optional<std::string>& caption) { return caption && usable(*caption); }

void relabel(KeySpec& key, const MacKeyboardInfo::Cap& cap, bool option) {
    if (!usable(cap.base)) return;
    if (option) {
        // An unusable Option caption blanks the label, because the plain character left there
        // would not be what Option types.
        key.label = usableIfPresent(cap.option) ? *cap.option : std::string();
        key.shiftLabel = std::nullopt;
        if (usableIfPresent(cap.optionShift) && !canonicallyEqual(*cap.optionShift, key.label))
            key.shiftLabel = cap.optionShift;
        return;
    }
    const std::string& shifted = usable(cap.shift) ? cap.shift : cap.base;
    // Base "a" with shift "A" shows "A" alone, while "1" with "!" shows both. The second test
    // leaves characters that uppercasing does not change to the branch below.
    if (canonicallyEqual(shifted, uppercased(cap.base)) && !canonicallyEqual(shifted, cap.base)) {
        // A letter shows its capital only, as printed on the key.
        key.label = shifted;
        key.shiftLabel = std::nullopt;
    } else if (canonicallyEqual(shifted, cap.base)) {
        key.label = cap.base;
        key.shiftLabel = std::nullopt;
    } else {
        key.label = cap.base;
        key.shiftLabel = shifted;
    }
}

}  // namespace

KeyboardLayout KeyboardLayout::labeled(const std::optional<MacKeyboardInfo>& info, bool option) const {
    KeyboardLayout layout = *this;
    if (!info) return layout;

    std::map<std::uint16_t, const MacKeyboardInfo::Cap*> capByCode;
    // The first cap wins when a code repeats. The pointers refer into `info`, which outlives the
    // map.
    for (const auto& cap : info->caps) capByCode.try_emplace(cap.code, &cap);

    if (info->sources.size() >= 2) {
        for (auto& key : layout.keys) {
            if (key.style != KeySpec::Style::space) continue;
            key.label = info->name;
            break;
        }
    }
    for (auto& key : layout.keys) {
        const auto code = key.keyCode();
        if (key.style != KeySpec::Style::character || !code) continue;
        const auto found = capByCode.find(*code);
        if (found != capByCode.end()) relabel(key, *found->second, option);
    }
    return layout;
}

}  // namespace vel
