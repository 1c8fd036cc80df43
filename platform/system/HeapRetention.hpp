#pragma once

namespace vel {

// Keeps the heap memory this process frees for its next allocations instead
// of handing it back to the kernel as soon as a few hundred kilobytes of it
// gather. A file from the phone arrives as a stream of 256 KiB chunks, each
// in a buffer made on the engine queue and freed on the files queue after
// its write. With the C library's usual thresholds the memory of those
// freed went back to the kernel over and over (each time flushing the TLBs
// of every thread of the process) and the next buffers were faulted in
// afresh, a page at a time. Called once at start, before the engine runs.
void keepFreedHeapForReuse();

}  // namespace vel
