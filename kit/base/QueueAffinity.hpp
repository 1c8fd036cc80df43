#pragma once

#include "kit/base/Queue.hpp"

#include <cstdio>
#include <cstdlib>

namespace vel {

// Stops a debug build at once when a method bound to a queue runs anywhere
// else: such a call races with the queue's own work, and the race would
// otherwise show only as rare corrupted state. Release builds check nothing.
inline void checkQueueAffinity([[maybe_unused]] const Queue& queue, [[maybe_unused]] const char* function) {
#ifndef NDEBUG
    if (queue.isHomeThread()) return;
    std::fprintf(stderr, "%s ran off its queue \"%s\"\n", function, queue.label().c_str());
    std::abort();
#endif
}

}  // namespace vel

// In a queue-bound method: `VEL_ON_QUEUE(*queue_);`
#define VEL_ON_QUEUE(queue) ::vel::checkQueueAffinity((queue), __func__)
