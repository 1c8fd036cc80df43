#pragma once

#include "kit/base/Queue.hpp"

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace vel {

// Notices a local X server starting to listen on its socket (see
// localXSocket), so a display that comes is reached within about a second
// instead of at the next of the growing pauses between tries. While started
// it looks once a second whether the socket is there and takes connections,
// which costs a stat (and a connect that is closed at once while a socket
// is new); it looks at nothing while stopped.
//
// Each listening socket is told once, with `appeared`: a server that then
// refuses the host (another user's, one that wants other credentials) costs
// one try, and the pauses take over again. A socket that nothing listens on
// (left behind by a server that died, or bound and not listening yet) is
// looked at again the next second.
//
// Made, started, stopped and destroyed on `queue`; `appeared` runs there
// and may stop the watch. It never fails: a socket or folder that is not
// there, or cannot be looked at, is a server not there yet.
class XSocketWatch {
public:
    static constexpr auto period = std::chrono::seconds(1);

    XSocketWatch(Queue& queue, std::string path, std::function<void()> appeared);
    ~XSocketWatch();
    XSocketWatch(const XSocketWatch&) = delete;
    XSocketWatch& operator=(const XSocketWatch&) = delete;

    // Looks every second from one second on; a watch started already goes on.
    void start();
    void stop();

private:
    // Which socket file is there: a server that starts makes a new one, and
    // a file system may give it the number of one removed before.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        timespec changed{};

        bool operator==(const Identity& other) const {
            return device == other.device && inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
                   changed.tv_nsec == other.changed.tv_nsec;
        }
    };

    void look();

    Queue& queue_;
    const std::string path_;
    std::function<void()> appeared_;
    TimerHandle timer_;
    std::optional<Identity> told_;
};

}  // namespace vel
