#pragma once

namespace vel {

// Whether this host has hidden the pointer on the computer's own screen (the
// screen cover does while a phone drives it). The X server still hands out
// the pointer's picture then, so capture asks this flag before drawing it.
// Process-wide; any thread.
void setHostHidesPointer(bool hides);
bool hostHidesPointer();

}  // namespace vel
