/*
 * Models one input action as a variant with a struct for each kind of event, together with its
 * byte form and the error for bytes that make no event. A sender builds a case, lets it convert to
 * InputEvent and calls encoded; a receiver calls decode and asks as for a case, or visits value.
 */
#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/Error.hpp"
#include "kit/protocol/messages/InputEnums.hpp"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vel {

// One input action from the phone: the payload of an `input` message.
// Decoding yields a whole event or throws; it never gives a partial one.
struct InputEvent {
    struct Key {
        std::uint16_t code = 0;  // Mac virtual key code
        bool down = false;
        bool operator==(const Key&) const = default;
    };
    struct Media {
        MediaKey key = MediaKey::volumeUp;
        bool down = false;
        bool operator==(const Media&) const = default;
    };
    struct MoveBy {
        float dx = 0;
        float dy = 0;
        bool operator==(const MoveBy&) const = default;
    };
    struct MoveTo {
        float x = 0;
        float y = 0;
        bool operator==(const MoveTo&) const = default;
    };
    struct Button {
        MouseButton button = MouseButton::left;
        bool down = false;
        bool operator==(const Button&) const = default;
    };
    struct Scroll {
        float dx = 0;
        float dy = 0;
        ScrollPhase phase = ScrollPhase::none;
        bool operator==(const Scroll&) const = default;
    };
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct ReleaseAll {
        bool operator==(const ReleaseAll&) const = default;
    };

    using Case = std::variant<Key, Media, MoveBy, MoveTo, Button, Scroll, Text, ReleaseAll>;

    // Built only by its two factories, which leave tag at 0 for badValue.
    class DecodeError : public Error {
    public:
        enum class Code { unknownTag, badValue };
        static DecodeError unknownTag(std::uint8_t tag);
        static DecodeError badValue();

        Code code;
        std::uint8_t tag = 0;  // the byte found, for unknownTag

        friend bool operator==(const DecodeError& a, const DecodeError& b) {
            return a.code == b.code && a.tag == b.tag;
        }

    private:
        DecodeError(Code code, std::uint8_t tag, const std::string& description)
            : Error(description), code(code), tag(tag) {}
    };

    // Not explicit, so that decode can return a Key or a Scroll as it is. The constraint turns
    // away types the variant cannot hold.
    template <typename T>
        requires std::is_constructible_v<Case, T&&>
    InputEvent(T&& event) : value(std::forward<T>(event)) {}

    Case value;

    // Gives null when another case is held; otherwise the pointer aims into value and lasts no
    // longer than this event.
    template <typename T>
    const T* as() const {
        return std::get_if<T>(&value);
    }

    Bytes encoded() const;
    // Throws DecodeError or ByteReader::Failure.
    static InputEvent decode(ByteSpan payload);

    // Events of different cases are unequal even when their numbers match, as with MoveBy 1, 1 and
    // MoveTo 1, 1.
    bool operator==(const InputEvent&) const = default;
};

}  // namespace vel
