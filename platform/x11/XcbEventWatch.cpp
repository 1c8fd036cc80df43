#include "platform/x11/XcbEventWatch.hpp"

#include <asio/posix/stream_descriptor.hpp>

#include <unistd.h>

namespace vel {

struct XcbEventWatch::State : std::enable_shared_from_this<XcbEventWatch::State> {
    State(asio::io_context& context, int fd, std::function<void()> onReadable)
        : descriptor(context, fd), onReadable(std::move(onReadable)) {}

    void arm() {
        descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                              [weak = weak_from_this()](const asio::error_code& error) {
                                  auto self = weak.lock();
                                  if (!self || error || !self->active) return;
                                  self->onReadable();
                                  if (self->active) self->arm();
                              });
    }

    // A duplicate of XCB's socket: closing it leaves the connection's own.
    asio::posix::stream_descriptor descriptor;
    std::function<void()> onReadable;
    bool active = true;
};

XcbEventWatch::XcbEventWatch(AsioQueue& queue, const XcbConnection& connection, std::function<void()> onReadable) {
    const int fd = ::dup(connection.fileDescriptor());
    if (fd < 0) throw X11Error(X11Error::Code::requestFailed, "cannot watch the X connection");
    state_ = std::make_shared<State>(queue.context(), fd, std::move(onReadable));
    state_->arm();
}

XcbEventWatch::~XcbEventWatch() {
    state_->active = false;
    asio::error_code ignored;
    state_->descriptor.cancel(ignored);
    state_->descriptor.close(ignored);
}

}  // namespace vel
