/*
 * Waits through asio for a duplicate of the X socket to become readable, calls the owner, then
 * waits again. Each wait completes once, so its handler arms the next one until the watch is
 * destroyed or the connection is found broken. The handler holds the state weakly while waiting
 * and strongly while running, so a callback may destroy the watch that called it.
 */
#include "platform/x11/XcbEventWatch.hpp"

#include <asio/posix/stream_descriptor.hpp>

#include <unistd.h>

namespace vel {

struct XcbEventWatch::State : std::enable_shared_from_this<XcbEventWatch::State> {
    State(asio::io_context& context, int fd, xcb_connection_t* connection, std::function<void()> onReadable,
          std::function<void()> onLost)
        : descriptor(context, fd),
          connection(connection),
          onReadable(std::move(onReadable)),
          onLost(std::move(onLost)) {}

    void arm() {
        descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                              [weak = weak_from_this()](const asio::error_code& error) {
                                  auto self = weak.lock();
                                  if (!self || error || !self->active) return;
                                  self->onReadable();
                                  // The owner may have let the watch (and its
                                  // connection) go meanwhile.
                                  if (!self->active) return;
                                  if (xcb_connection_has_error(self->connection)) {
                                      self->active = false;
                                      // self keeps the state, and with it the function being run,
                                      // alive even if onLost destroys the watch.
                                      if (self->onLost) self->onLost();
                                      return;
                                  }
                                  self->arm();
                              });
    }

    // A duplicate of XCB's socket: closing it leaves the connection's own.
    asio::posix::stream_descriptor descriptor;
    // Borrowed: it must stay valid for as long as active is true.
    xcb_connection_t* connection;
    std::function<void()> onReadable;
    std::function<void()> onLost;
    bool active = true;
};

XcbEventWatch::XcbEventWatch(AsioQueue& queue, const XcbConnection& connection, std::function<void()> onReadable,
                             std::function<void()> onLost) {
    const int fd = ::dup(connection.fileDescriptor());
    if (fd < 0) throw X11Error(X11Error::Code::requestFailed, "cannot watch the X connection");
    state_ = std::make_shared<State>(queue.context(), fd, connection.get(), std::move(onReadable), std::move(onLost));
    // Not possible inside State's constructor, where weak_from_this is still empty and the handler
    // would find nothing to lock.
    state_->arm();
}

XcbEventWatch::~XcbEventWatch() {
    // A handler that is calling the owner right now still holds the state; this stops it from
    // reading the connection or arming again.
    state_->active = false;
    asio::error_code ignored;
    state_->descriptor.cancel(ignored);
    state_->descriptor.close(ignored);
}

}  // namespace vel
