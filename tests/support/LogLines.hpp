/*
 * Captures log output for a test by installing itself as the log's sink for its lifetime. Each
 * line written is copied into a list under a mutex, and waiting threads are woken to search it
 * again. Create it before the action under test, since earlier lines are not seen.
 */
#pragma once

#include "kit/base/Log.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vel::testing {

// Every log line written while it exists, from any thread.
class LogLines {
public:
    LogLines() {
        Log::setSink([this](std::string_view, std::string_view line) {
            {
                std::lock_guard lock(mutex_);
                // Stores a copy, because the view is only borrowed for the call.
                lines_.emplace_back(line);
            }
            changed_.notify_all();
        });
    }
    // The sink holds `this`, so it must be removed before the members go. An empty sink is set,
    // not an earlier one, so two instances should not overlap.
    ~LogLines() { Log::setSink({}); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& line) const {
        std::lock_guard lock(mutex_);
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }
    // Counts lines, not occurrences: a line that holds `text` twice counts once. `contains` and
    // `waitFor` compare the whole line instead.
    std::size_t countContaining(const std::string& text) const {
        std::lock_guard lock(mutex_);
        return std::count_if(lines_.begin(), lines_.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    bool waitFor(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout,
                                 [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace vel::testing
