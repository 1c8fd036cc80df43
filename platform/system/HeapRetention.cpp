#include "platform/system/HeapRetention.hpp"

#include <malloc.h>

namespace vel {

namespace {

// Blocks up to this size come from the heap and go back to it (glibc's own
// ceiling for the threshold it adjusts by itself)...
constexpr int mmapThreshold = 32 << 20;
// ...and the heap is trimmed only once this much lies free at its top: more
// than the chunks a slow disk may hold waiting (FileReceiver::heldAbove), so
// the memory of one such burst serves the next.
constexpr int trimThreshold = 64 << 20;

}  // namespace

void keepFreedHeapForReuse() {
    // Fixed values also end glibc's own adjusting, which raised the mmap
    // threshold only after a block from mmap was freed and left the trim
    // threshold at twice that.
    ::mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    ::mallopt(M_TRIM_THRESHOLD, trimThreshold);
}

}  // namespace vel
