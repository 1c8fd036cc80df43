#pragma once

#include "platform/keyboard/InputSources.hpp"

#include <atomic>
#include <map>
#include <mutex>

namespace vel {

// A keyboard for tests: layouts in memory (each a MacKeyboardInfo whose
// `sources` the fake fills in), one of them current. Switching from the
// phone or "on the computer" (switchOnComputer, setLayouts) calls the
// observers on their queues, as the real keyboard does; selecting the
// current layout again or an unknown id changes nothing and calls no one.
// Observations must not outlive the fake.
class FakeInputSources final : public InputSources {
public:
    explicit FakeInputSources(std::vector<MacKeyboardInfo> layouts = {}, std::size_t current = 0)
        : layouts_(std::move(layouts)), current_(current) {}

    std::optional<MacKeyboardInfo> currentInputSource() override {
        std::lock_guard guard(mutex_);
        if (current_ >= layouts_.size()) return std::nullopt;
        auto info = layouts_[current_];
        info.sources = sourcesLocked();
        return info;
    }
    std::vector<MacKeyboardInfo::Source> enabledInputSources() override {
        std::lock_guard guard(mutex_);
        return sourcesLocked();
    }
    void selectInputSource(std::string_view id) override {
        {
            std::lock_guard guard(mutex_);
            selectRequests.emplace_back(id);
        }
        switchTo(id);
    }
    InputSourcesObservation observeInputSources(Queue& queue, std::function<void()> handler) override {
        auto observer = std::make_shared<Observer>();
        observer->queue = &queue;
        observer->handler = std::move(handler);
        std::uint64_t id;
        {
            std::lock_guard guard(mutex_);
            id = nextId_++;
            observers_.emplace(id, observer);
        }
        return InputSourcesObservation([this, id, observer] {
            observer->active = false;
            std::lock_guard guard(mutex_);
            observers_.erase(id);
        });
    }

    // The display server came back: the keyboard is read anew, as the real
    // sources tell their observers.
    void reconnect() override {
        ++reconnects;
        notify();
    }
    // The user picks another layout on the computer.
    void switchOnComputer(std::string_view id) { switchTo(id); }
    // The user changes the set of layouts on the computer.
    void setLayouts(std::vector<MacKeyboardInfo> layouts, std::size_t current) {
        {
            std::lock_guard guard(mutex_);
            layouts_ = std::move(layouts);
            current_ = current;
        }
        notify();
    }
    std::size_t observerCount() const {
        std::lock_guard guard(mutex_);
        return observers_.size();
    }

    std::vector<std::string> selectRequests;  // every id the phone asked for
    std::atomic<int> reconnects{0};

private:
    struct Observer {
        Queue* queue = nullptr;
        std::function<void()> handler;
        std::atomic<bool> active{true};
    };

    std::vector<MacKeyboardInfo::Source> sourcesLocked() const {
        std::vector<MacKeyboardInfo::Source> sources;
        for (const auto& layout : layouts_) sources.push_back({layout.id, layout.name});
        return sources;
    }
    void switchTo(std::string_view id) {
        {
            std::lock_guard guard(mutex_);
            std::size_t found = 0;
            while (found < layouts_.size() && layouts_[found].id != id) ++found;
            if (found == layouts_.size() || found == current_) return;
            current_ = found;
        }
        notify();
    }
    void notify() {
        std::lock_guard guard(mutex_);
        for (const auto& [id, observer] : observers_) {
            observer->queue->async([observer = observer] {
                if (observer->active) observer->handler();
            });
        }
    }

    mutable std::mutex mutex_;
    std::vector<MacKeyboardInfo> layouts_;
    std::size_t current_;
    std::map<std::uint64_t, std::shared_ptr<Observer>> observers_;
    std::uint64_t nextId_ = 1;
};

}  // namespace vel
