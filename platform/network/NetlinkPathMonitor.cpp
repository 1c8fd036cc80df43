/*
 * Watches the kernel's link, address and route messages and reports whether the network path is
 * usable once they pause. start arms a wait on the socket; each time it becomes readable, the
 * messages are thrown away, the settle timer starts over and the wait is armed again. When the
 * timer fires, networkPathSatisfied judges the state of that moment. The monitor owns the Watch,
 * and without one start does nothing.
 */
#include "platform/network/NetlinkPathMonitor.hpp"

#include "kit/base/AsioQueue.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "platform/network/NetworkPathState.hpp"

#include <asio/posix/stream_descriptor.hpp>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <array>
#include <unistd.h>

#include <cerrno>

namespace vel {

namespace {

// Owns the netlink socket and its waits; handlers hold it weakly, so
// destroying the monitor ends the reports.
struct Watch : std::enable_shared_from_this<Watch> {
    // Held by reference, so the queue must outlive the Watch.
    AsioQueue& queue;
    std::chrono::milliseconds quiet;
    asio::posix::stream_descriptor socket;
    PathMonitor::Handler onPath;
    // The single pending report; drain replaces it to restart the quiet time.
    TimerHandle settle;

    Watch(AsioQueue& queue, std::chrono::milliseconds quiet, int fd)
        : queue(queue), quiet(quiet), socket(queue.context(), fd) {}
    ~Watch() { settle.cancel(); }

    void wait() {
        // One wait completes once, so it is armed again after each drain. A strong capture would
        // let the pending wait keep its own Watch alive.
        socket.async_wait(asio::posix::stream_descriptor::wait_read, [weak = weak_from_this()](std::error_code error) {
            auto self = weak.lock();
            if (!self || error) return;
            self->drain();
            self->wait();
        });
    }

    // What the messages say is read afresh once the burst settles, so their
    // content is not needed; an overrun (ENOBUFS) is a change as well.
    void drain() {
        std::array<char, 16384> buffer{};
        // Reads until nothing is left, since remaining data would complete the next wait at once.
        while (::recv(socket.native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT) > 0 || errno == ENOBUFS) {
        }
        // With one second of quiet, changes at 0 s and 0.6 s give one report at about 1.6 s.
        settle.cancel();
        settle = queue.after(quiet, [weak = weak_from_this()] {
            // The locked reference keeps onPath alive while it runs, even if it destroys the
            // monitor.
            if (auto self = weak.lock()) {
                if (self->onPath) self->onPath(networkPathSatisfied());
            }
        });
    }
};

class NetlinkPathMonitor final : public PathMonitor {
public:
    explicit NetlinkPathMonitor(std::shared_ptr<Watch> watch) : watch_(std::move(watch)) {}
    ~NetlinkPathMonitor() override {
        if (watch_) {
            watch_->settle.cancel();
            std::error_code ignored;
            watch_->socket.close(ignored);
        }
    }
    // The current state is not reported; the first report follows the first change.
    void start(Handler onPath) override {
        if (!watch_) return;
        VEL_ON_QUEUE(watch_->queue);
        watch_->onPath = std::move(onPath);
        watch_->wait();
    }

private:
    std::shared_ptr<Watch> watch_;
};

int openRouteSocket() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<PathMonitor> makeNetlinkPathMonitor(Queue& queue, std::chrono::milliseconds quiet) {
    auto* asioQueue = dynamic_cast<AsioQueue*>(&queue);
    const int fd = asioQueue ? openRouteSocket() : -1;
    if (fd < 0) return std::make_unique<NetlinkPathMonitor>(nullptr);
    // weak_from_this works only on an object owned by a shared_ptr, so Watch must be made this
    // way.
    return std::make_unique<NetlinkPathMonitor>(std::make_shared<Watch>(*asioQueue, quiet, fd));
}

}  // namespace vel
