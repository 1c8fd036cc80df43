#pragma once

#include <functional>

namespace vel {

// A look at the screen that always finds a prompt only the computer's own
// keyboard can answer: the engine tells each session's phone once, at its
// first look, and the prompt stays for the rest of the session.
inline std::function<bool()> fakePromptProbe() {
    return [] { return true; };
}

}  // namespace vel
