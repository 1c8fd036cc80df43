#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace vel::testing {

// A process killed in the middle of its work, as a host killed by SIGKILL:
// `work` runs in a fork()ed child until it calls `stop`, where the child
// waits for good; the test then kills it. `killed` is false when the child
// ended without reaching `stop` or did not die of the signal.
class KilledChild {
public:
    using Work = std::function<void(const std::function<void()>& stop)>;

    // Returns once the child has reached `stop` (or ended without it).
    explicit KilledChild(const Work& work) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            try {
                work([&] {
                    const char byte = 1;
                    (void)!::write(ready[1], &byte, 1);
                    for (;;) ::pause();
                });
            } catch (...) {
            }
            ::_exit(3);
        }
        ::close(ready[1]);
        char byte = 0;
        reached_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~KilledChild() { kill(); }
    KilledChild(const KilledChild&) = delete;
    KilledChild& operator=(const KilledChild&) = delete;

    // Whether the child got to `stop`.
    bool reached() const { return reached_; }
    // Kills the child and waits for its end; true when SIGKILL ended it.
    bool kill() {
        if (pid_ <= 0) return false;
        ::kill(pid_, SIGKILL);
        int status = 0;
        const bool ended = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    bool reached_ = false;
};

}  // namespace vel::testing
