/*
 * Runs a program as a forked child and turns what it prints into lines, each wait bounded by a
 * deadline. The pipe is read in readLine alone; waitForLine and drain go through it, so lines_
 * holds every line that one of them has taken. wait reaps the child and keeps its end in status_
 * or terminatedBySignal, which the destructor consults before it kills.
 */
#include "tests/support/ChildProcess.hpp"

#include "tests/support/ExecPlan.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vel::testing {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment) {
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ExecPlan plan(command, environment);
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the new program. The copy that dup2 puts on
    // standard output does not inherit the flag and stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        plan.exec();
    }
    ::close(pipeFds[1]);
    // The parent has closed its write end by now; otherwise read would never report the end of the
    // output.
    out_ = pipeFds[0];
}

ChildProcess::~ChildProcess() {
    // A reaped child's id may already belong to another process, so only a child not yet waited
    // for is killed.
    if (pid_ > 0 && !status_ && !terminatedBySignal) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Buffered lines come before the clock: with "ab\ncd" in the buffer, "ab" is returned even
        // for a timeout of zero and "cd" stays for later.
        if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
            auto line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            lines_.push_back(line);
            return line;
        }
        if (ended_) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd fd{out_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[4096];
        const auto n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) {
            // The next round finds no newline and returns none; an unfinished last line stays in
            // buffer_.
            ended_ = true;
            continue;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> ChildProcess::waitForLine(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Unlike readLine, a timeout of zero gives up here without looking at buffered lines.
        if (left.count() <= 0) return std::nullopt;
        auto line = readLine(left);
        if (!line) return std::nullopt;
        if (line->find(text) != std::string::npos) return line;
    }
}

std::vector<std::string> ChildProcess::drain(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ended_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readLine(left)) break;
    }
    return lines_;
}

void ChildProcess::signal(int number) { ::kill(pid_, number); }

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG makes waitpid return at once, so the deadline can be checked between tries 5 ms
        // apart.
        const auto done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // An exit with 3 returns 3; a death by SIGKILL sets terminatedBySignal to 9 and
            // returns none.
            if (WIFEXITED(status)) status_ = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) terminatedBySignal = WTERMSIG(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace vel::testing
