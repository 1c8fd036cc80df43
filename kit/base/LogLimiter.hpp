#pragma once

#include "kit/base/Queue.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace vel {

// Keeps the log small and readable when strangers (or a phone in a loop)
// can cause a line as often as they like. Lines are grouped by kind; of each
// kind, the first `lines` of a window of `window` seconds are written, the
// rest are only counted, and when the window ends one line says how many
// were left out. The window starts with the first line of its kind.
//
// Lives on one queue: write() is called there and the closing lines are
// written there. Dropping the limiter drops the counts it still held.
class LogLimiter {
public:
    struct Limits {
        std::size_t lines = 10;
        double window = 10;  // seconds
    };
    using Writer = std::function<void(const std::string& line)>;

    LogLimiter(std::shared_ptr<Queue> queue, Writer writer, Limits limits);
    ~LogLimiter();
    LogLimiter(const LogLimiter&) = delete;
    LogLimiter& operator=(const LogLimiter&) = delete;

    // Writes `line` unless its kind has had its share of the window.
    void write(std::string_view kind, const std::string& line);

private:
    struct Window {
        std::size_t written = 0;
        std::size_t leftOut = 0;
        TimerHandle end;
    };
    void close(const std::string& kind);

    std::shared_ptr<Queue> queue_;
    Writer writer_;
    Limits limits_;
    std::map<std::string, Window, std::less<>> windows_;
    // Shared with the window timers, which may outlive the limiter.
    std::shared_ptr<LogLimiter*> self_;
};

}  // namespace vel
