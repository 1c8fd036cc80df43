/*
 * Collects strings under one mutex and lets a test block until the collected history satisfies a
 * condition. Pushing appends an event and wakes the waiters, which then look through the history
 * again. Events are not removed, so one that came before the wait began still counts. A wait that
 * runs out of time reports it through its return value and does not throw.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vel::testing {

// Events pushed from other threads (a queue's callbacks), waited for by the
// test thread.
struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;

    void push(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
        changed.notify_all();
    }
    // `done` runs with the mutex held, so it must look only at the vector it is given: calling
    // another method of this inbox from it would deadlock.
    bool waitFor(const std::function<bool(const std::vector<std::string>&)>& done,
                 std::chrono::seconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return done(events); });
    }
    // An earlier duplicate satisfies this at once; to wait for a further one, use `waitForPrefix`
    // with a start index.
    bool waitFor(const std::string& event, std::chrono::seconds timeout = std::chrono::seconds(15)) {
        return waitFor([&](const auto& e) { return std::find(e.begin(), e.end(), event) != e.end(); }, timeout);
    }
    // The last event starts with "close:".
    bool waitForClose() {
        return waitFor([](const auto& e) { return !e.empty() && e.back().starts_with("close:"); });
    }
    // The first event from index `from` on that starts with `prefix`.
    std::optional<std::string> waitForPrefix(const std::string& prefix, std::size_t from = 0,
                                             std::chrono::seconds timeout = std::chrono::seconds(15)) {
        // Taking `size()` before an action and passing it as `from` skips older events: with
        // "a:1", "b:1", "a:2", prefix "a:" and `from` 1, the result is "a:2".
        std::unique_lock lock(mutex);
        std::optional<std::string> found;
        changed.wait_for(lock, timeout, [&] {
            for (std::size_t i = from; i < events.size(); ++i) {
                if (events[i].starts_with(prefix)) {
                    found = events[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return events.size();
    }
    std::size_t countPrefix(const std::string& prefix) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.starts_with(prefix); }));
    }
    std::size_t count(const std::string& event) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return events;
    }
};

}  // namespace vel::testing
