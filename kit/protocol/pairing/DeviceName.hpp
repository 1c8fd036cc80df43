#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vel {

// A phone names itself in every hello; the host keeps, shows and logs at
// most this many characters of it (extended grapheme clusters), whatever
// the phone sent.
inline constexpr std::size_t maxDeviceNameCharacters = 64;

// The name cut to maxDeviceNameCharacters on a character boundary, as valid
// UTF-8. Only the first few kilobytes are looked at, so the cost stays the
// same for a name of megabytes; a character that would run past them (a
// letter under thousands of accents) ends there.
std::string shortenedDeviceName(std::string_view name);

}  // namespace vel
