// Hello decoding sees the first bytes any stranger sends: it must never crash,
// and whatever it accepts must survive its own encoding unchanged.
#include "kit/protocol/secure/HandshakeHello.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto hello = vel::HandshakeHello::decode(vel::ByteSpan(data, size));
    if (!hello) return 0;
    const auto again = vel::HandshakeHello::decode(hello->encode());
    if (!again || !(*again == *hello)) std::abort();
    return 0;
}
