#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vel::testing {

// A program started for a test, with its standard output read line by line.
// The child is killed when the object goes away.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output, or none when the time runs out or the
    // output ends.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Lines until one contains `text` (that one included), or none.
    std::optional<std::string> waitForLine(const std::string& text, std::chrono::milliseconds timeout);
    // Everything printed so far and until the output ends or the time runs out.
    std::vector<std::string> drain(std::chrono::milliseconds timeout);

    void signal(int number);
    // The exit status, or none when the child has not ended in time (or died
    // of a signal; then `terminatedBySignal` holds it).
    std::optional<int> wait(std::chrono::milliseconds timeout);
    std::optional<int> terminatedBySignal;
    const std::vector<std::string>& linesSeen() const { return lines_; }
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::vector<std::string> lines_;
    bool ended_ = false;
    std::optional<int> status_;
};

}  // namespace vel::testing
