/*
 * Checks when the engine tells a phone the computer's keyboard layout, and which switches it
 * accepts from the phone. A fake set of input sources holds two layouts, and the tests compare the
 * layout messages sent with the select requests that reached the fake. A switch made on either
 * side comes back to the phone as a new layout message.
 */
#include "tests/host/engine/SessionFixture.hpp"

#include "kit/mac/MacKeyboardInfo.hpp"
#include "kit/protocol/messages/ByeInfo.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

// Two keys are enough to tell the layouts apart: code 0 is the same in both, while code 6 gives
// "z" or "y". zKey fills both base and shift, so its shifted character is no capital.
MacKeyboardInfo layout(std::string id, std::string name, std::string zKey) {
    MacKeyboardInfo info;
    info.id = std::move(id);
    info.name = std::move(name);
    info.caps = {{.code = 0, .base = "a", .shift = "A"}, {.code = 6, .base = zKey, .shift = zKey}};
    info.shape = KeyboardShape::iso;
    return info;
}
const MacKeyboardInfo us = layout("xkb:us", "English (US)", "z");
const MacKeyboardInfo german = layout("xkb:de", "German", "y");

// Gives nullopt when no layout message has come, so a comparison with an id fails instead of
// reading a missing value.
std::optional<std::string> lastLayoutId(const TestPhone& phone) {
    const auto info = phone.lastJSON<MacKeyboardInfo>(MessageType::keyboardLayout);
    return info ? std::optional(info->id) : std::nullopt;
}

// The fake goes in through the fixture's setup callback, with us first and therefore current at
// the start. The fixture is returned as a temporary, so it is built in the caller's variable
// without a copy or move.
SessionFixture withLayouts() {
    return SessionFixture({}, [](SessionFixture& f) { f.keyboard = std::make_shared<FakeInputSources>(std::vector{us, german}); });
}

}  // namespace

TEST(KeyboardLayoutEngine, sentAtEachSessionStartThenOnlyWhenItChanges) {
    auto f = withLayouts();
    auto phone = f.openStream();
    ASSERT_EQ(phone->count(MessageType::keyboardLayout), 1u);
    const auto first = phone->lastJSON<MacKeyboardInfo>(MessageType::keyboardLayout);
    EXPECT_EQ(first->caps, us.caps);
    EXPECT_EQ(first->sources, (std::vector<MacKeyboardInfo::Source>{{"xkb:us", "English (US)"}, {"xkb:de", "German"}}));

    // Word of a change that leaves the layout as it was (typing rebinds
    // spare keys) sends nothing.
    f.keyboard->setLayouts({us, german}, 0);
    // Five seconds pass so that a delayed send would show as well as an immediate one.
    f.advance(5);
    EXPECT_EQ(phone->count(MessageType::keyboardLayout), 1u);

    f.keyboard->switchOnComputer("xkb:de");
    f.settle();
    EXPECT_EQ(phone->count(MessageType::keyboardLayout), 2u);
    EXPECT_EQ(lastLayoutId(*phone), "xkb:de");

    // A new session hears the layout at once, though it has not changed,
    // and the keyboard is still watched only once.
    phone->sendJSON(MessageType::bye, ByeInfo{"ended"});
    f.settle();
    auto next = f.openStream();
    EXPECT_EQ(next->count(MessageType::keyboardLayout), 1u);
    EXPECT_EQ(lastLayoutId(*next), "xkb:de");
    EXPECT_EQ(f.keyboard->observerCount(), 1u);
}

TEST(KeyboardLayoutEngine, thePhoneSwitchesOnlyToOneOfTheHostsOwnIds) {
    auto f = withLayouts();
    auto phone = f.openStream();
    // Each entry misses "xkb:de" by a little: its case, a trailing space, the missing prefix, an
    // added variant, no text at all, and a last byte that is not valid UTF-8. An id must match
    // exactly, so none may reach the fake.
    const std::vector<Bytes> nearMisses = {bytesOf("xkb:DE"), bytesOf("xkb:de "), bytesOf("de"), bytesOf("xkb:de(nodeadkeys)"),
                                           bytesOf(""), Bytes{'x', 'k', 'b', ':', 'd', 'e', 0xff}};
    for (const auto& id : nearMisses) phone->send(MessageType::selectInputSource, id);
    f.advance(5);
    EXPECT_TRUE(f.keyboard->selectRequests.empty());
    EXPECT_EQ(phone->count(MessageType::keyboardLayout), 1u);

    phone->send(MessageType::selectInputSource, bytesOf("xkb:de"));
    f.settle();
    EXPECT_EQ(f.keyboard->selectRequests, std::vector<std::string>{"xkb:de"});
    // One message from the session start and one for the switch: the phone learns the new layout
    // from the same report as for a change made on the computer.
    EXPECT_EQ(phone->count(MessageType::keyboardLayout), 2u);
    EXPECT_EQ(phone->lastJSON<MacKeyboardInfo>(MessageType::keyboardLayout)->caps, german.caps);
}

TEST(KeyboardLayoutEngine, aKeyboardThatCannotBeReadSendsNothing) {
    // No layouts are installed here, so there is nothing to send at the session start, and even a
    // well-formed id matches no source and is dropped.
    SessionFixture f;
    auto phone = f.openStream();
    phone->send(MessageType::selectInputSource, bytesOf("xkb:us"));
    f.advance(5);
    EXPECT_EQ(phone->count(MessageType::keyboardLayout), 0u);
    EXPECT_TRUE(f.keyboard->selectRequests.empty());
}
