// Input events come straight from the phone: decoding must give a whole event
// or a typed error, and whatever decodes must survive its own round trip.
#include "kit/base/ByteReader.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/protocol/messages/InputEvent.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace vel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<InputEvent> event;
    try {
        event = InputEvent::decode(ByteSpan(data, size));
    } catch (const InputEvent::DecodeError&) {
        return 0;
    } catch (const ByteReader::Failure&) {
        return 0;
    }
    if (const auto* text = event->as<InputEvent::Text>(); text && !isValidUTF8(text->text)) __builtin_trap();
    const Bytes encoded = event->encoded();
    const InputEvent again = InputEvent::decode(encoded);
    if (!(again == *event) || again.encoded() != encoded) __builtin_trap();
    return 0;
}
