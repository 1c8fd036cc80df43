#include "host/engine/files/AsyncFlush.hpp"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace vel {

AsyncFlush::AsyncFlush(AsyncFlush&& other) noexcept
    : context_(std::exchange(other.context_, 0)), running_(std::exchange(other.running_, false)) {}

AsyncFlush::~AsyncFlush() {
    if (context_ == 0) return;
    // Also waits for a running flush, which cannot be cancelled.
    ::syscall(SYS_io_destroy, context_);
}

bool AsyncFlush::start(int fd) {
    if (running_) return false;
    // The context is made for the first flush only: most files are done
    // before they need one.
    if (context_ == 0 && ::syscall(SYS_io_setup, 1, &context_) != 0) {
        context_ = 0;
        return false;
    }
    iocb request{};
    request.aio_fildes = static_cast<std::uint32_t>(fd);
    request.aio_lio_opcode = IOCB_CMD_FDSYNC;
    iocb* requests[1] = {&request};
    // Kernels before 4.18 refuse flushes here (EINVAL).
    if (::syscall(SYS_io_submit, context_, 1, requests) != 1) return false;
    running_ = true;
    return true;
}

std::optional<int> AsyncFlush::poll() { return collect(false); }

int AsyncFlush::wait() { return collect(true).value_or(0); }

std::optional<int> AsyncFlush::collect(bool block) {
    if (!running_) return std::nullopt;
    io_event event{};
    timespec none{};
    long count = 0;
    do {
        count = ::syscall(SYS_io_getevents, context_, block ? 1 : 0, 1, &event, block ? nullptr : &none);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        // The context is unusable; what its flush found is lost with it, so
        // that counts as a failed flush.
        running_ = false;
        return errno;
    }
    if (count == 0) return std::nullopt;
    running_ = false;
    return event.res < 0 ? static_cast<int>(-event.res) : 0;
}

}  // namespace vel
