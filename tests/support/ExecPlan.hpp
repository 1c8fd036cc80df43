#pragma once

#include <map>
#include <string>
#include <vector>

namespace vel::testing {

// What a forked child runs, made whole before the fork. A test process has
// threads (decoders, queues, the phone's client), and any of them may hold
// the allocator's or the environment's lock at the instant of fork(); a
// child that then allocates or calls setenv() waits on that lock for ever,
// and the test sees a tool that never ends. So everything is built here, in
// the parent, and the child makes only async-signal-safe calls (open, dup2,
// setpgid, …) before exec().
class ExecPlan {
public:
    // `command` is the program and its arguments; a program without a slash
    // is sought in PATH now. `environment` is laid over this process's own.
    explicit ExecPlan(const std::vector<std::string>& command,
                      const std::map<std::string, std::string>& environment = {});
    ExecPlan(const ExecPlan&) = delete;
    ExecPlan& operator=(const ExecPlan&) = delete;

    // In the child only: becomes the program, or ends with status 127.
    [[noreturn]] void exec() const noexcept;

private:
    std::string program_;
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

}  // namespace vel::testing
