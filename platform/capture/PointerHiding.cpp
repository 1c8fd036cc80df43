/*
 * One atomic flag, false at first, is set and read without a lock.
 */
#include "platform/capture/PointerHiding.hpp"

#include <atomic>

namespace vel {

namespace {
std::atomic<bool> hidden{false};
}

void setHostHidesPointer(bool hides) { hidden.store(hides); }
bool hostHidesPointer() { return hidden.load(); }

}  // namespace vel
