#pragma once

// An engine for one part under test: the facts are whatever the test sets,
// lines and messages are recorded, the published state changes at once, and
// the event board is a real one the test can announce on and listen to.

#include "host/engine/session/EngineLink.hpp"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vel::testing {

class FakeEngineLink final : public EngineLink {
public:
    struct Sent {
        MessageType type;
        Bytes payload;
    };

    // What facts() answers; set by the test.
    SessionFacts current;
    // What streaming() answers; none unless the test sets one.
    HostSession* phone = nullptr;

    SessionFacts facts() const override { return current; }
    HostSession* streaming() const override { return phone; }
    bool sendToStreaming(MessageType type, ByteSpan payload) override {
        std::lock_guard lock(mutex_);
        sent_.push_back({type, Bytes(payload.begin(), payload.end())});
        return current.streaming;
    }
    void logLimited(std::string_view kind, const std::string& line) override {
        (void)kind;
        log(line);
    }
    EventBoard& events() override { return events_; }
    void log(const std::string& line) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    void publish(std::function<void(EngineState&)> change) override {
        std::lock_guard lock(mutex_);
        change(shown_);
        published_.push_back(shown_);
    }
    EngineState shown() const override {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    void sendLater(MessageType type, Bytes payload) override {
        std::lock_guard lock(mutex_);
        sent_.push_back({type, std::move(payload)});
    }

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<Sent> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // The state after each change published, in order.
    std::vector<EngineState> published() const {
        std::lock_guard lock(mutex_);
        return published_;
    }
    void setShown(EngineState state) {
        std::lock_guard lock(mutex_);
        shown_ = std::move(state);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<Sent> sent_;
    EngineState shown_;
    std::vector<EngineState> published_;
    EventBoard events_;
};

}  // namespace vel::testing
