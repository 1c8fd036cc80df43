#include "platform/keyboard/SessionInputSources.hpp"

#include "platform/keyboard/UnavailableInputSources.hpp"
#include "platform/keyboard/XkbInputSources.hpp"

namespace vel {

std::unique_ptr<SessionInputSources> SessionInputSources::make() {
    const auto session = SessionVariables::current();
    return std::make_unique<SessionInputSources>(session.waylandDisplay, session.sessionType, session.display);
}

SessionInputSources::SessionInputSources(std::string_view waylandDisplay, std::string_view sessionType,
                                         std::string_view display)
    : waylandDisplay_(waylandDisplay), sessionType_(sessionType), display_(display) {
    connect();
}

SessionInputSources::~SessionInputSources() {
    // Cancelling here also silences calls that the current source has already posted but that have
    // not run yet.
    for (auto& [id, observer] : observers_->byId) observer.onCurrent.cancel();
}

void SessionInputSources::connect() {
    // Each path leaves current_ set, which the forwarding methods need because they use it without
    // a check.
    if (auto reason = inputSourcesUnavailableReason(waylandDisplay_, sessionType_, display_)) {
        current_ = std::make_unique<UnavailableInputSources>(std::move(*reason));
        return;
    }
    try {
        current_ = std::make_unique<XkbInputSources>(display_);
    } catch (const X11Error& error) {
        current_ = std::make_unique<UnavailableInputSources>(error.description());
    }
}

InputSourcesObservation SessionInputSources::observeInputSources(Queue& queue, std::function<void()> handler) {
    auto shared = std::make_shared<std::function<void()>>(std::move(handler));
    const auto id = observers_->nextId++;
    auto onCurrent = current_->observeInputSources(queue, [shared] { (*shared)(); });
    observers_->byId.emplace(id, Observer{&queue, shared, std::move(onCurrent)});
    return InputSourcesObservation([weak = std::weak_ptr<Observers>(observers_), id] {
        // Erasing the record destroys its onCurrent, which cancels the registration with the
        // source.
        if (auto observers = weak.lock()) observers->byId.erase(id);
    });
}

void SessionInputSources::reconnect() {
    for (auto& [id, observer] : observers_->byId) observer.onCurrent.cancel();
    // The old server's watch ends before the new one's begins.
    current_.reset();
    connect();
    for (auto& [id, observer] : observers_->byId) {
        observer.onCurrent = current_->observeInputSources(*observer.queue, [shared = observer.handler] { (*shared)(); });
        // The keyboard may be another one now.
        observer.queue->async([weak = std::weak_ptr<Observers>(observers_), id = id] {
            // Looked up again by id when the task runs: an observer cancelled in the meantime, or
            // a destroyed owner, means no call.
            auto observers = weak.lock();
            if (!observers) return;
            if (auto it = observers->byId.find(id); it != observers->byId.end()) (*it->second.handler)();
        });
    }
}

}  // namespace vel
