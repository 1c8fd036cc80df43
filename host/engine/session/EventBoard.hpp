#pragma once

#include <functional>
#include <map>
#include <typeindex>
#include <vector>

namespace vel {

// Where an event that crosses parts is announced and heard: the part that
// caused it announces it once it has done its own share, and every part that
// follows it has said so once, as it was made. Handlers run at once, in the
// order they were added, so an effect that must come after another is
// announced by the part whose work it follows. Engine queue only; handlers
// are added only while the parts are made.
class EventBoard {
public:
    EventBoard() = default;
    EventBoard(const EventBoard&) = delete;
    EventBoard& operator=(const EventBoard&) = delete;

    template <typename Event>
    void on(std::function<void(const Event&)> handler) {
        handlers_[typeid(Event)].push_back(
            [handler = std::move(handler)](const void* event) { handler(*static_cast<const Event*>(event)); });
    }
    // For an event without contents.
    template <typename Event>
    void on(std::function<void()> handler) {
        on<Event>([handler = std::move(handler)](const Event&) { handler(); });
    }

    template <typename Event>
    void announce(const Event& event) const {
        const auto found = handlers_.find(typeid(Event));
        if (found == handlers_.end()) return;
        // By index and size at the start: a handler never adds one, but the
        // list must not move under a handler that announces in turn.
        const auto& list = found->second;
        for (std::size_t i = 0, n = list.size(); i < n; ++i) list[i](&event);
    }
    template <typename Event>
    void announce() const {
        announce(Event{});
    }

    // Nobody hears anything from now on: the engine's parts are being let go.
    void clear() { handlers_.clear(); }

private:
    std::map<std::type_index, std::vector<std::function<void(const void*)>>> handlers_;
};

}  // namespace vel
