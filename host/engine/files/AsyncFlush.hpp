#pragma once

#include <linux/aio_abi.h>

#include <optional>

namespace vel {

// One fdatasync at a time that runs in the kernel while its caller goes on
// writing (Linux asynchronous I/O, which runs a flush on a kernel worker):
// a received file is flushed as it grows without its writes waiting for the
// disk each time. Where the kernel cannot take a flush this way, start()
// says so and the caller flushes in place. Owned by one file on the files
// queue; not thread-safe. Going away waits for a flush still running.
class AsyncFlush {
public:
    AsyncFlush() = default;
    AsyncFlush(AsyncFlush&& other) noexcept;
    AsyncFlush& operator=(AsyncFlush&&) = delete;
    AsyncFlush(const AsyncFlush&) = delete;
    AsyncFlush& operator=(const AsyncFlush&) = delete;
    ~AsyncFlush();

    // Starts flushing `fd`'s data; false when it cannot start (nothing runs
    // then). Only while none is running.
    bool start(int fd);
    bool running() const { return running_; }
    // The errno of the flush that was running once it has finished (0 for
    // success); none while it still runs, or when none was started.
    std::optional<int> poll();
    // Waits for the running flush and returns its errno (0 for success, and
    // when none was running).
    int wait();

private:
    std::optional<int> collect(bool block);

    aio_context_t context_ = 0;
    bool running_ = false;
};

}  // namespace vel
