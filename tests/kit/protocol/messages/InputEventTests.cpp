/*
 * Pins the byte form of InputEvent in both directions: a tag byte, then the fields, with numbers
 * high byte first. Tables pair payloads with the event or error they must give. decodeOutcome
 * turns the decoder's exceptions into values, so one table can hold successes and failures alike,
 * and describe renders such a value as text for comparing and printing. The enum test at the end
 * sweeps all 256 byte values, so a raw value added or dropped shows up there.
 */
#include "kit/base/ByteReader.hpp"
#include "kit/protocol/messages/InputEvent.hpp"

#include <gtest/gtest.h>

#include <set>
#include <variant>

using namespace vel;
using E = InputEvent;

namespace {

// What decoding gave: an event, or which error.
struct Truncated {
    // Comparing two Outcome variants needs equality on each alternative, even on one that holds
    // nothing.
    bool operator==(const Truncated&) const = default;
};
using Outcome = std::variant<E, E::DecodeError::Code, Truncated>;

// Writes the tag only when a DecodeError is caught; after a success or a truncation the caller's
// value is left as it was. An exception of another type passes through and fails the test.
Outcome decodeOutcome(const Bytes& payload, std::uint8_t* tag = nullptr) {
    try {
        return E::decode(payload);
    } catch (const E::DecodeError& error) {
        if (tag) *tag = error.tag;
        return error.code;
    } catch (const ByteReader::Failure&) {
        return Truncated{};
    }
}

// Events are shown as the hex of their encoding, so two events describe alike when they encode
// alike. The last line takes each code other than badValue for unknownTag, so a new code needs its
// own branch here.
std::string describe(const Outcome& o) {
    if (std::holds_alternative<E>(o)) return "event " + hexString(std::get<E>(o).encoded());
    if (std::holds_alternative<Truncated>(o)) return "truncated";
    return std::get<E::DecodeError::Code>(o) == E::DecodeError::Code::badValue ? "badValue" : "unknownTag";
}

}  // namespace

TEST(InputEvent, encodesEveryCaseToItsWireForm) {
    // For example, 1.5f has the bits 0x3FC00000 and travels as 3F C0 00 00, and key 0x31 fills two
    // bytes, 00 31. Text carries no length: it runs to the end of the payload, so empty text is
    // the tag alone, and "é€" is its two and three UTF-8 bytes.
    const std::pair<E, Bytes> cases[] = {
        {E::Key{0x31, true}, {0x01, 0x00, 0x31, 0x01}},
        {E::Key{0xFFFF, false}, {0x01, 0xFF, 0xFF, 0x00}},
        {E::MoveBy{1.5f, -2.0f}, {0x02, 0x3F, 0xC0, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00}},
        {E::MoveTo{0.0f, 1.0f}, {0x03, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00}},
        {E::Button{MouseButton::middle, true}, {0x04, 0x02, 0x01}},
        {E::Button{MouseButton::left, false}, {0x04, 0x00, 0x00}},
        {E::Scroll{-1.0f, 0.5f, ScrollPhase::momentumEnded},
         {0x05, 0xBF, 0x80, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x05}},
        {E::ReleaseAll{}, {0x06}},
        {E::Text{""}, {0x07}},
        {E::Text{"é€"}, {0x07, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
        {E::Media{MediaKey::mute, false}, {0x08, 0x07, 0x00}},
        {E::Media{MediaKey::keyboardLightDown, true}, {0x08, 0x16, 0x01}},
    };
    // The expected bytes are literals, so an encoder and a decoder that share the same mistake
    // cannot cancel each other out.
    for (const auto& [event, bytes] : cases) {
        EXPECT_EQ(hexString(event.encoded()), hexString(bytes));
        EXPECT_EQ(E::decode(bytes), event) << hexString(bytes);
    }
}

TEST(InputEvent, decodesLenientlyWhereTheFormAllows) {
    // FF FE gives two replacement characters, one for each impossible byte, while E2 82 is one
    // sequence cut short and gives a single one. A zero byte in text is an ordinary character and
    // does not end it, which is why the expected string is built with an explicit length.
    const std::pair<Bytes, E> cases[] = {
        {{0x01, 0x00, 0x31, 0x7F}, E::Key{0x31, true}},  // any non-zero byte is down
        {{0x04, 0x01, 0xFF}, E::Button{MouseButton::right, true}},
        {{0x08, 0x10, 0x02}, E::Media{MediaKey::playPause, true}},
        {{0x06, 0x01, 0x02}, E::ReleaseAll{}},  // bytes after a whole event are ignored
        {{0x01, 0x00, 0x31, 0x00, 0xAA}, E::Key{0x31, false}},
        {{0x07, 0xFF, 0xFE}, E::Text{"\uFFFD\uFFFD"}},  // invalid UTF-8 is replaced, not refused
        {{0x07, 0x61, 0xE2, 0x82}, E::Text{"a\uFFFD"}},
        {{0x07, 0x00}, E::Text{std::string(1, '\0')}},
        // Signed zero and the largest finite values are ordinary coordinates.
        {{0x03, 0x80, 0x00, 0x00, 0x00, 0x7F, 0x7F, 0xFF, 0xFF}, E::MoveTo{-0.0f, 3.4028234663852886e38f}},
    };
    // Going through decodeOutcome makes a refused payload an unequal result, so the remaining rows
    // still run.
    for (const auto& [bytes, event] : cases) EXPECT_EQ(decodeOutcome(bytes), Outcome(event)) << hexString(bytes);
}

TEST(InputEvent, refusesBadPayloadsWithATypedError) {
    using C = E::DecodeError::Code;
    // In a 32-bit float all exponent bits set means not finite: with a zero fraction it is
    // infinity, otherwise NaN. The finite pattern below fills the other positions, so each row has
    // one bad value in a chosen place.
    const Bytes nan{0x7F, 0xC0, 0x00, 0x00};
    const Bytes inf{0x7F, 0x80, 0x00, 0x00};
    const Bytes negInf{0xFF, 0x80, 0x00, 0x00};
    const Bytes one{0x3F, 0x80, 0x00, 0x00};
    // Joins a tag byte and float patterns into one payload.
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Fields are read and checked one after another, so the first problem decides the error. Tag
    // 02 with one good float is truncated, but tag 02 with a lone NaN is a bad value although four
    // bytes are missing. Button 03 and phase 06 lie just past their last valid values; media key
    // 04 falls in a gap between 3 and 7, so a plain range check would not refuse it.
    const std::pair<Bytes, Outcome> cases[] = {
        {{}, Truncated{}},
        {{0x01}, Truncated{}},
        {{0x01, 0x00, 0x31}, Truncated{}},
        {{0x02, 0x3F, 0x80, 0x00}, Truncated{}},
        {cat({{0x02}, one}), Truncated{}},
        {cat({{0x03}, nan, one}), C::badValue},
        {cat({{0x03}, inf, one}), C::badValue},
        {cat({{0x03}, one, negInf}), C::badValue},
        {cat({{0x02}, nan}), C::badValue},  // a bad first value wins over a missing second one
        {cat({{0x02}, one, inf}), C::badValue},
        {{0x04}, Truncated{}},
        {{0x04, 0x01}, Truncated{}},
        {{0x04, 0x03, 0x01}, C::badValue},
        {{0x04, 0x03}, C::badValue},  // the button is checked before the down byte is needed
        {cat({{0x05}, one, one}), Truncated{}},
        {cat({{0x05}, one, one, {0x06}}), C::badValue},
        {cat({{0x05}, one, nan, {0x00}}), C::badValue},
        {cat({{0x05}, inf}), C::badValue},
        {{0x08}, Truncated{}},
        {{0x08, 0x04, 0x01}, C::badValue},
        {{0x08, 0x04}, C::badValue},
        {{0x08, 0x07}, Truncated{}},
        {{0x00}, C::unknownTag},
        {{0x09}, C::unknownTag},
        {{0xFF, 0x01, 0x02}, C::unknownTag},
    };
    // Both sides go through describe so that a failure prints words such as "truncated".
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(describe(decodeOutcome(bytes)), describe(expected)) << hexString(bytes);
}

TEST(InputEvent, unknownTagCarriesTheByteAndDescribesIt) {
    // 0x00 and 0x09 sit directly below and above the tags in use, 0x01 to 0x08.
    for (const std::uint8_t tag : {0x00, 0x09, 0x10, 0xFF}) {
        // Starts at a value that is not among the tested tags, so a tag that is never written
        // cannot pass.
        std::uint8_t found = 0xAA;
        EXPECT_EQ(decodeOutcome({tag}, &found), Outcome(E::DecodeError::Code::unknownTag));
        EXPECT_EQ(found, tag);
    }
    EXPECT_EQ(E::DecodeError::unknownTag(9).description(), "The input event has the unknown tag 9.");
    EXPECT_EQ(E::DecodeError::unknownTag(9), E::DecodeError::unknownTag(9));
    // The tag takes part in equality, not only the error code.
    EXPECT_FALSE(E::DecodeError::unknownTag(9) == E::DecodeError::unknownTag(0));
}

TEST(InputEvent, equalityComparesCaseAndEveryField) {
    EXPECT_EQ(E(E::Key{1, true}), E(E::Key{1, true}));
    EXPECT_NE(E(E::Key{1, true}), E(E::Key{1, false}));
    // Both cases hold the same two floats, so only the case itself tells them apart.
    EXPECT_NE(E(E::MoveBy{1, 2}), E(E::MoveTo{1, 2}));
    EXPECT_NE(E(E::Scroll{1, 2, ScrollPhase::began}), E(E::Scroll{1, 2, ScrollPhase::changed}));
    EXPECT_NE(E(E::Media{MediaKey::next, true}), E(E::Media{MediaKey::previous, true}));
    // as gives a pointer to the held case, or null when another case is held. The event is a
    // temporary, so the pointer may only be compared here, not kept.
    ASSERT_NE(E(E::Text{"a"}).as<E::Text>(), nullptr);
    EXPECT_EQ(E(E::Text{"a"}).as<E::Key>(), nullptr);
}

TEST(InputEnums, rawValuesOnlyFromTheirTables) {
    std::set<int> buttons, phases, keys;
    // The counter is an int because a byte would wrap from 255 to 0 and the loop would never end.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        if (auto v = mouseButton(byte)) {
            EXPECT_EQ(rawValue(*v), b);
            buttons.insert(b);
        }
        if (auto v = scrollPhase(byte)) {
            EXPECT_EQ(rawValue(*v), b);
            phases.insert(b);
        }
        if (auto v = mediaKey(byte)) {
            EXPECT_EQ(rawValue(*v), b);
            keys.insert(b);
        }
    }
    // Together with the round trip above, these sets fix both which bytes are accepted and that
    // each maps back to itself. Sets sort their members, so the order written here has no meaning.
    EXPECT_EQ(buttons, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(phases, (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(keys, (std::set<int>{0, 1, 2, 3, 7, 21, 22, 16, 17, 18}));
    // The list of media keys has an order of its own, apart from the raw values: mute has raw
    // value 7 but stands at index 4.
    EXPECT_EQ(allMediaKeys.front(), MediaKey::volumeUp);
    EXPECT_EQ(allMediaKeys[4], MediaKey::mute);
    EXPECT_EQ(allMediaKeys.back(), MediaKey::previous);
}
