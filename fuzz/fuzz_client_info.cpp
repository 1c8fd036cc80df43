// The phone's hello: bad JSON gives a typed error, and whatever reads writes
// back to text that reads to the same value.
#include "kit/protocol/messages/ClientInfo.hpp"

#include <cstddef>
#include <cstdint>

using namespace vel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto info = VelJSON::tryDecode<ClientInfo>(ByteSpan(data, size));
    if (!info) return 0;
    const Bytes encoded = VelJSON::encode(*info);
    if (encoded.empty()) __builtin_trap();
    const auto again = VelJSON::decode<ClientInfo>(encoded);
    if (!(again == *info) || VelJSON::encode(again) != encoded) __builtin_trap();
    return 0;
}
