/*
 * Accepts exactly 32 characters from 0-9 and a-f; empty or upper-case text fails.
 */
#include "kit/reach/CloudDirectory.hpp"

#include <algorithm>

namespace vel {

bool CloudDirectory::isRoomID(std::string_view text) {
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace vel
