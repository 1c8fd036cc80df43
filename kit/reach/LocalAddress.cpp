/*
 * Picks the computer's address on the home network by filtering interface entries through the
 * private-range test.
 */
#include "kit/reach/LocalAddress.hpp"

#include "kit/base/NumberText.hpp"

#include <algorithm>

namespace vel {

bool isPrivateIPv4(std::string_view text) {
    std::vector<long long> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto dot = std::min(text.find('.', start), text.size());
        const auto piece = text.substr(start, dot - start);
        if (!piece.empty()) {
            if (const auto number = parseInteger<long long>(piece)) numbers.push_back(*number);
        }
        // With no dot left, `dot` is the text's size, so this steps past the end and finishes the
        // loop.
        start = dot + 1;
    }
    if (numbers.size() != 4) return false;
    return numbers[0] == 10 || (numbers[0] == 192 && numbers[1] == 168) ||
           (numbers[0] == 172 && numbers[1] >= 16 && numbers[1] <= 31);
}

std::optional<std::string> chooseLocalIPv4(const std::vector<InterfaceAddress>& entries) {
    std::optional<std::string> remembered;
    for (const auto& entry : entries) {
        if (!entry.ipv4 || !entry.isUp || entry.isLoopback) continue;
        if (!isPrivateIPv4(*entry.ipv4)) continue;
        if (entry.isHardwareLAN) return entry.ipv4;
        if (!remembered) remembered = entry.ipv4;
    }
    return remembered;
}

}  // namespace vel
