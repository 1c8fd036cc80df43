#include "kit/protocol/pairing/DeviceName.hpp"

#include "kit/base/Graphemes.hpp"

namespace vel {

namespace {

// Room for 64 of the longest characters people use (a family emoji with
// skin tones is 41 bytes).
constexpr std::size_t bytesLookedAt = maxDeviceNameCharacters * 64;

}  // namespace

std::string shortenedDeviceName(std::string_view name) {
    if (name.size() > bytesLookedAt) {
        // Back off to the start of a UTF-8 sequence.
        std::size_t end = bytesLookedAt;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name = name.substr(0, end);
    }
    return graphemePrefix(name, maxDeviceNameCharacters);
}

}  // namespace vel
