/*
 * Polls for a socket file that accepts connections and reports each such socket once. start() sets
 * the timer and look() does the work, first with a cheap stat, then with a trial connection.
 */
#include "platform/display/XSocketWatch.hpp"

#include "kit/base/UniqueFd.hpp"

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace vel {

namespace {

// Whether something listens on the socket at `path`. The connection, closed
// at once, is one the server sees end before it said anything.
bool takesConnections(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating null, which the zeroed address supplies.
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    const UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!probe) return false;
    return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

}  // namespace

XSocketWatch::XSocketWatch(Queue& queue, std::string path, std::function<void()> appeared)
    : queue_(queue), path_(std::move(path)), appeared_(std::move(appeared)) {}

XSocketWatch::~XSocketWatch() { stop(); }

void XSocketWatch::start() {
    if (timer_.isActive()) return;
    timer_ = queue_.every(period, period, [this] { look(); });
}

// `told_` is kept, so a later start() does not report the same socket again.
void XSocketWatch::stop() { timer_.cancel(); }

void XSocketWatch::look() {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return;
    const Identity identity{info.st_dev, info.st_ino, info.st_ctim};
    if (told_ == identity || !takesConnections(path_)) return;
    // Noted before the call, because `appeared_` may stop the watch, and only after a successful
    // connect, so a silent socket is tried again.
    told_ = identity;
    appeared_();
}

}  // namespace vel
