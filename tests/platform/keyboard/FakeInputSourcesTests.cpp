#include "kit/base/Log.hpp"
#include "kit/base/ManualQueue.hpp"
#include "platform/keyboard/FakeInputSources.hpp"
#include "platform/keyboard/UnavailableInputSources.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(FakeInputSources, switchesByExactIdAndTellsObserversOnTheirQueue) {
    FakeInputSources keyboard({{.id = "xkb:us", .name = "English (US)", .caps = {{0, "a", "A"}}},
                               {.id = "xkb:de", .name = "German", .caps = {{6, "y", "Y"}}}});
    ManualQueue queue;
    int calls = 0;
    auto observation = keyboard.observeInputSources(queue, [&] { ++calls; });

    EXPECT_EQ(keyboard.currentInputSource()->id, "xkb:us");
    EXPECT_EQ(keyboard.currentInputSource()->sources.size(), 2u);
    // The current id, one without its prefix and one in the wrong case: none is a switch, so
    // nothing is queued.
    for (const char* nothing : {"xkb:us", "de", "xkb:DE"}) keyboard.selectInputSource(nothing);
    EXPECT_EQ(queue.runUntilIdle(), 0u);

    keyboard.selectInputSource("xkb:de");
    EXPECT_EQ(keyboard.currentInputSource()->caps.front().code, 6);
    keyboard.switchOnComputer("xkb:us");
    queue.runUntilIdle();
    EXPECT_EQ(calls, 2);

    // Cancelled before its queue runs: the call already posted is dropped.
    keyboard.switchOnComputer("xkb:de");
    observation.cancel();
    queue.runUntilIdle();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(keyboard.observerCount(), 0u);
    // Refused ids are recorded too, but switches made with switchOnComputer() are not.
    EXPECT_EQ(keyboard.selectRequests, (std::vector<std::string>{"xkb:us", "de", "xkb:DE", "xkb:de"}));
}

TEST(UnavailableInputSources, saysOnceWhyAndHasNothing) {
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view, std::string_view line) { lines.emplace_back(line); });
    UnavailableInputSources none("there is no X display");
    ManualQueue queue;
    auto observation = none.observeInputSources(queue, [] {});
    none.selectInputSource("xkb:us");
    // The sink refers to the local vector, so it must be taken out before the test returns.
    Log::setSink({});
    EXPECT_EQ(lines, (std::vector<std::string>{"Keyboard layouts are not available: there is no X display"}));
    EXPECT_FALSE(none.currentInputSource());
    EXPECT_TRUE(none.enabledInputSources().empty());
    EXPECT_FALSE(observation.isActive());
}

}  // namespace
}  // namespace vel
