/*
 * Replaces the cover's platform parts with fakes that write each call down as a line of text, so a
 * test can compare whole sequences at once. The display and the media source record into Lines,
 * which may be filled on one thread and read on another. Callbacks handed to the display and the
 * watch are kept, and the test fires them itself to play a screen change, a prompt or a key press.
 */
#pragma once

#include "host/cover/CoverDisplay.hpp"
#include "host/media/MediaSource.hpp"
#include "kit/base/SerialQueue.hpp"
#include "platform/cover/LocalInputWatch.hpp"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vel::testing {

// A list of lines written from any thread.
class Lines {
public:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    // Returns a copy, so a test compares a fixed list while other threads go on adding.
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::size_t count(const std::string& line) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The cover's windows as calls on the main queue.
class FakeCoverDisplay final : public CoverDisplay {
public:
    // The parameter hides the member of the same name, hence this->.
    void setOnChange(std::function<void(CoverWindowIDs)> onChange) override { this->onChange = std::move(onChange); }
    void setOnPrompt(std::function<void(bool)> onPrompt) override { this->onPrompt = std::move(onPrompt); }
    CoverWindowIDs cover() override {
        calls.add("cover");
        covered = true;
        return {11, 12};
    }
    void uncover() override {
        calls.add("uncover");
        covered = false;
    }
    void setPointerHidden(bool hidden) override { calls.add(std::string("pointerHidden ") + (hidden ? "1" : "0")); }
    // Writes the time left rather than the deadline, rounded to the nearest second because a
    // little time has passed since the deadline was set: 59.98 + 0.5 is cut to 60, where a plain
    // cast would give 59.
    void setPhoneLeft(bool phoneLeft, std::optional<WallClock::time_point> locksAt) override {
        std::string call = std::string("phoneLeft ") + (phoneLeft ? "1" : "0");
        if (locksAt) {
            const auto in = std::chrono::duration<double>(*locksAt - WallClock::now()).count();
            call += " in " + std::to_string(static_cast<int>(in + 0.5));
        }
        calls.add(call);
    }
    void lockRequested() override { calls.add("lockRequested"); }
    void lockFailed() override { calls.add("lockFailed"); }

    Lines calls;
    // Atomic since tests read it off the main queue, even from a blocked engine.
    std::atomic<bool> covered{false};
    std::function<void(CoverWindowIDs)> onChange;
    std::function<void(bool)> onPrompt;
};

class FakeLocalInputWatch final : public LocalInputWatch {
public:
    void setOnLocalInput(std::function<void()> onLocalInput) override { onLocalInput_ = std::move(onLocalInput); }
    // Marks itself watching whether or not it returns a failure, so a test can check the message
    // and the later stop() in one run.
    std::optional<std::string> start() override {
        ++starts;
        watching = true;
        return failure;
    }
    void stop() override { watching = false; }
    // As the watch's thread would.
    void someoneTyped() {
        // Input before start() or after stop() is dropped.
        if (watching && onLocalInput_) onLocalInput_();
    }

    std::optional<std::string> failure;
    std::atomic<int> starts{0};
    std::atomic<bool> watching{false};

private:
    std::function<void()> onLocalInput_;
};

// A source that only keeps windows out of its picture, taking `delay` to do it.
class ExclusionRecorder final : public MediaSource {
public:
    explicit ExclusionRecorder(std::chrono::milliseconds delay = {}) : delay_(delay) {}

    // Returns at once and does the work on its own queue, one exclusion after another. The line is
    // recorded before done runs, so whoever waits for done finds it there. The set keeps the
    // numbers in ascending order, whatever order they were given in.
    void excludeWindows(std::set<std::uint32_t> windows, std::function<void()> done) override {
        queue_.async([this, windows = std::move(windows), done = std::move(done)] {
            std::this_thread::sleep_for(delay_);
            std::string line = "exclude";
            for (auto w : windows) line += " " + std::to_string(w);
            calls.add(line);
            done();
        });
    }
    void setOnVideo(VideoHandler) override {}
    void setOnAudio(AudioHandler) override {}
    std::optional<std::uint32_t> displayID() const override { return std::nullopt; }
    void setDisplayID(std::optional<std::uint32_t>) override {}
    Rect displayBounds() const override { return {}; }
    // Calls with a callback answer inside the call from here on, so nothing waits on a part the
    // cover tests don't use.
    void start(std::int64_t, bool, bool, Size, StartDone done) override { done(std::nullopt); }
    void reconfigure(std::int64_t, bool, Size, std::function<void()> done) override { done(); }
    void stop(std::function<void()> done) override { done(); }
    std::shared_ptr<const PixelBuffer> lastFrame() const override { return nullptr; }
    bool showsLockScreen() const override { return false; }
    void setShowsLockScreen(bool) override {}
    void displayPreviews(std::int64_t, std::function<void(std::vector<DisplayStill>)> done) override { done({}); }

    Lines calls;

private:
    std::chrono::milliseconds delay_;
    // Declared after calls and delay_, so it is destroyed before the members its jobs use.
    SerialQueue queue_{"test.media"};
};

}  // namespace vel::testing
