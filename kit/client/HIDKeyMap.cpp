#include "kit/client/HIDKeyMap.hpp"

#include "kit/keyboard/MacKeyCode.hpp"

#include <unordered_map>

namespace vel::HIDKeyMap {
namespace {

// Runs of consecutive usages and the Mac keys at their places.
struct Run {
    int firstUsage;
    std::initializer_list<std::uint16_t> codes;
};

std::unordered_map<int, std::uint16_t> buildTable() {
    std::unordered_map<int, std::uint16_t> table;
    const auto add = [&](int first, auto codes) {
        for (auto code : codes) table.emplace(first++, code);
    };
    add(4, letterKeyCodes);
    const Run runs[] = {
        {30, {18, 19, 20, 21, 23, 22, 26, 28, 25, 29}},  // 1–9, 0
        // Return, Escape, Backspace, Tab, Space, - = [ ] \, non-US # (the
        // backslash's place), ; ' ` , . /
        {40, {36, 53, 51, 48, 49, 27, 24, 33, 30, 42, 42, 41, 39, 50, 43, 47, 44}},
        {73, {114, 115, 116, 117, 119, 121}},  // Insert as Help, Home, Page Up, Forward Delete, End, Page Down
        {79, {124, 123, 125, 126}},            // right, left, down, up
        {83, {71, 75, 67, 78, 69, 76}},        // keypad Clear (Num Lock), / * - +, Enter
        {89, {83, 84, 85, 86, 87, 88, 89, 91, 92, 82}},  // keypad 1–9, 0
        {99, {65, 10}},                                  // keypad ., the ISO section key
        {103, {81}},                                     // keypad =
        {104, {105, 107, 113, 106, 64, 79, 80, 90}},     // F13–F20
        {135, {94}},                                     // International 1 (Ro)
        {137, {93}},                                     // International 3 (Yen)
        {144, {104, 102}},                               // Lang 1 (Kana), Lang 2 (Eisu)
        {224, {59, 56, 58, 55, 62, 60, 61, 54}},         // left then right control, shift, option, command
    };
    for (const auto& run : runs) add(run.firstUsage, run.codes);
    add(58, MacKeyCode::functionKeys);
    return table;
}

}  // namespace

std::optional<std::uint16_t> macKeyCode(int hidUsage) {
    static const auto table = buildTable();
    const auto found = table.find(hidUsage);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

std::optional<MediaKey> media(int hidUsage) {
    switch (hidUsage) {
        case 0x7F: return MediaKey::mute;
        case 0x80: return MediaKey::volumeUp;
        case 0x81: return MediaKey::volumeDown;
        default: return std::nullopt;
    }
}

bool isLetter(int hidUsage) { return hidUsage >= 4 && hidUsage <= 29; }

}  // namespace vel::HIDKeyMap
