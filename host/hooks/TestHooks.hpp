#pragma once

#include <cstdint>

namespace vel {

// The switches the project's own tests start the host with, to make it
// report what is not so. They never reach the engine: the application's
// wiring swaps in the fakes they name (SleepingDisplaySource, the fake
// prompt probe, a test pattern that holds its picture).
struct TestHooks {
    bool holdPicture = false;     // --hold-picture: the test pattern sends no new picture until one is painted
    bool fakePrompt = false;      // --fake-prompt: a prompt on the screen from each session's first look
    std::int64_t fakeAsleep = 0;  // --fake-asleep: the first N capture starts find no display

    bool operator==(const TestHooks&) const = default;
};

}  // namespace vel
