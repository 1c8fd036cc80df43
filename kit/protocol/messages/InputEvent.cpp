/*
 * Turns an input event into a tag byte followed by its fields, and turns such bytes back into an
 * event. encoded visits the variant and writes the tag and fields of the case it holds; decode
 * switches on the tag, reads the same fields in the same order and throws when a value is out of
 * range. The two must be changed together, since nothing on the wire describes the fields.
 */
#include "kit/protocol/messages/InputEvent.hpp"

#include "kit/base/ByteReader.hpp"
#include "kit/base/ByteWriter.hpp"
#include "kit/base/Unicode.hpp"

#include <cmath>

namespace vel {

namespace {

// Tags on the wire; their order is not the order of the cases.
enum Tag : std::uint8_t {
    keyTag = 0x01,
    moveByTag = 0x02,
    moveToTag = 0x03,
    buttonTag = 0x04,
    scrollTag = 0x05,
    releaseAllTag = 0x06,
    textTag = 0x07,
    mediaTag = 0x08,
};

// Joins several lambdas into one callable whose overloads std::visit chooses between by type, so a
// case added to the variant without a lambda in encoded does not compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A pointer coordinate must be finite; the first is checked before the
// second is read, so a bad first value wins over a short payload.
float finite(ByteReader& reader) {
    const float v = reader.f32();
    if (!std::isfinite(v)) throw InputEvent::DecodeError::badValue();
    return v;
}

}  // namespace

InputEvent::DecodeError InputEvent::DecodeError::unknownTag(std::uint8_t tag) {
    return DecodeError(Code::unknownTag, tag, "The input event has the unknown tag " + std::to_string(tag) + ".");
}

InputEvent::DecodeError InputEvent::DecodeError::badValue() {
    return DecodeError(Code::badValue, 0, "The input event holds a value outside its range.");
}

Bytes InputEvent::encoded() const {
    // The longest event of fixed size is Scroll with 10 bytes: the tag, two floats of four and the
    // phase. Only Text can pass 16.
    ByteWriter w(16);
    std::visit(Overloaded{
                   [&](const Key& e) { w.u8(keyTag).u16(e.code).boolean(e.down); },
                   [&](const Media& e) { w.u8(mediaTag).u8(rawValue(e.key)).boolean(e.down); },
                   [&](const MoveBy& e) { w.u8(moveByTag).f32(e.dx).f32(e.dy); },
                   [&](const MoveTo& e) { w.u8(moveToTag).f32(e.x).f32(e.y); },
                   [&](const Button& e) { w.u8(buttonTag).u8(rawValue(e.button)).boolean(e.down); },
                   [&](const Scroll& e) { w.u8(scrollTag).f32(e.dx).f32(e.dy).u8(rawValue(e.phase)); },
                   [&](const Text& e) { w.u8(textTag).bytes(ByteSpan(reinterpret_cast<const std::uint8_t*>(e.text.data()), e.text.size())); },
                   [&](const ReleaseAll&) { w.u8(releaseAllTag); },
               },
               value);
    return w.take();
}

InputEvent InputEvent::decode(ByteSpan payload) {
    ByteReader r(payload);
    const std::uint8_t tag = r.u8();
    switch (tag) {
        case keyTag: {
            const auto code = r.u16();
            return Key{code, r.boolean()};
        }
        case moveByTag: {
            const float dx = finite(r);
            return MoveBy{dx, finite(r)};
        }
        case moveToTag: {
            const float x = finite(r);
            return MoveTo{x, finite(r)};
        }
        case buttonTag: {
            // The button is checked before the up or down byte is read, so a button byte of 3
            // gives badValue even when nothing follows it.
            const auto button = mouseButton(r.u8());
            if (!button) throw DecodeError::badValue();
            return Button{*button, r.boolean()};
        }
        case scrollTag: {
            const float dx = finite(r);
            const float dy = finite(r);
            const auto phase = scrollPhase(r.u8());
            if (!phase) throw DecodeError::badValue();
            return Scroll{dx, dy, *phase};
        }
        case releaseAllTag:
            return ReleaseAll{};
        case textTag:
            // Text has no length field and takes all the bytes that remain, so it may be empty.
            return Text{decodeUTF8Lossy(r.rest())};
        case mediaTag: {
            const auto key = mediaKey(r.u8());
            if (!key) throw DecodeError::badValue();
            return Media{*key, r.boolean()};
        }
        default:
            throw DecodeError::unknownTag(tag);
    }
}

}  // namespace vel
