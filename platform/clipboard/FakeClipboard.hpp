#pragma once

#include "platform/clipboard/Clipboard.hpp"

#include <mutex>
#include <vector>

namespace vel {

// A clipboard in memory: other applications copy through `copyElsewhere`,
// reads answer at once on the calling thread, and what the host wrote is
// kept in `written`.
class FakeClipboard final : public Clipboard {
public:
    bool present = true;
    std::vector<std::string> written;
    int reads = 0;

    void copyElsewhere(std::optional<std::string> text, bool concealed = false) {
        std::lock_guard lock(mutex_);
        state_ = {state_.changeCount + 1, concealed, concealed ? std::nullopt : std::move(text)};
    }

    bool available() const override { return present; }
    std::int64_t changeCount() const override {
        std::lock_guard lock(mutex_);
        return state_.changeCount;
    }
    ClipboardSnapshot snapshot() const override {
        std::lock_guard lock(mutex_);
        return state_;
    }
    void setWatching(bool on) override { watching = on; }
    void reconnect() override { ++reconnects; }
    void read(std::function<void(ClipboardSnapshot)> done) override {
        ++reads;
        done(snapshot());
    }
    void setText(std::string text) override {
        std::lock_guard lock(mutex_);
        written.push_back(text);
        state_.concealed = false;
        state_.text = std::move(text);
    }

    bool watching = false;
    int reconnects = 0;

private:
    mutable std::mutex mutex_;
    ClipboardSnapshot state_;
};

}  // namespace vel
