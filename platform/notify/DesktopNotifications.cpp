/*
 * Shows, replaces and closes desktop notifications through the session bus and routes clicks back
 * to the owner. Calls are queued to the bus thread, where a map ties our identifiers to the ids
 * the server hands out. Posting fills the map, while removal and the server's closed signal empty
 * it; a click is looked up there and passed on to the reply queue. The state is shared with queued
 * work, and the destructor waits for the bus thread to catch up before letting go of the bus.
 */
#include "platform/notify/DesktopNotifications.hpp"

#include "kit/base/Log.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <map>

namespace vel {

namespace {

constexpr const char* serverName = "org.freedesktop.Notifications";
constexpr const char* serverPath = "/org/freedesktop/Notifications";

DbusBus::Method serverMethod(const char* member) { return {serverName, serverPath, serverName, member}; }

}  // namespace

// Bus thread only: which server id shows which of our identifiers.
struct DesktopNotifications::State {
    std::shared_ptr<Queue> replyTo;
    std::function<void(const std::string&)> onClick;
    // Cleared when the owner goes, so a click already on its way is dropped.
    std::atomic<bool> open{true};
    // Our identifier to the server's id. An entry lasts from a successful Notify until the
    // notification is removed or reported closed.
    std::map<std::string, std::uint32_t> shown;

    std::optional<std::string> identifierOf(std::uint32_t id) const {
        const auto found =
            std::find_if(shown.begin(), shown.end(), [id](const auto& entry) { return entry.second == id; });
        if (found == shown.end()) return std::nullopt;
        return found->first;
    }
};

DesktopNotifications::DesktopNotifications(std::shared_ptr<DbusBus> bus, std::shared_ptr<Queue> replyTo,
                                           std::function<void(const std::string&)> onClick)
    : bus_(std::move(bus)), state_(std::make_shared<State>()) {
    // Filled in before subscribing, since a signal may reach the bus thread as soon as the
    // subscription exists.
    state_->replyTo = std::move(replyTo);
    state_->onClick = std::move(onClick);
    std::weak_ptr<State> weak = state_;
    actions_ = bus_->subscribe({serverPath, serverName, "ActionInvoked"}, [weak](DbusMessage& signal) {
        auto state = weak.lock();
        if (!state) return;
        // The arguments have to be read in the order the signal carries them: the id, then the
        // action's key. The signal also covers other programs' notifications, whose ids are not in
        // the map and are dropped below.
        const auto id = signal.readUint32();
        if (signal.readString() != "default") return;
        const auto identifier = state->identifierOf(id);
        if (!identifier || !state->onClick) return;
        state->replyTo->async([state, identifier = *identifier] {
            if (state->open) state->onClick(identifier);
        });
    });
    closed_ = bus_->subscribe({serverPath, serverName, "NotificationClosed"}, [weak](DbusMessage& signal) {
        auto state = weak.lock();
        if (!state) return;
        if (const auto identifier = state->identifierOf(signal.readUint32())) state->shown.erase(*identifier);
    });
}

DesktopNotifications::~DesktopNotifications() {
    // Closes the gate first: a click already waiting on the reply queue still holds the state, and
    // finds this false when its turn comes.
    state_->open = false;
    actions_ = {};
    closed_ = {};
    // What is still queued on the bus thread finishes before the bus can go.
    std::promise<void> drained;
    bus_->run([&drained] { drained.set_value(); });
    drained.get_future().wait();
}

void DesktopNotifications::post(DesktopNotification notification, std::function<void(bool)> done) {
    // The plain bus pointer holds because the destructor waits for the bus thread before it
    // releases the bus. Both outcomes go through answer, so done runs on the reply queue and not
    // on the bus thread.
    bus_->run([bus = bus_.get(), state = state_, notification = std::move(notification), done = std::move(done)] {
        const auto answer = [&](bool shown) {
            if (done) state->replyTo->async([done, shown] { done(shown); });
        };
        // Asked anew for each post, so the choice to escape the body follows the server that
        // answers now.
        const auto capabilities =
            bus->callNow<std::vector<std::string>>(serverMethod("GetCapabilities"), {}, DbusBus::stringList);
        if (!capabilities.ok()) {
            Log::engine("No desktop notification server answers (" + capabilities.error->description() +
                        "): nothing shown.");
            return answer(false);
        }
        const auto& listed = *capabilities.value;
        const bool markup = std::find(listed.begin(), listed.end(), "body-markup") != listed.end();
        const auto previous = state->shown.find(notification.identifier);
        // An id of 0 asks for a new notification. If identifier "a" is shown as 7, posting "a"
        // again sends 7 and the server replaces that one in place.
        const std::uint32_t replaces = previous == state->shown.end() ? 0 : previous->second;
        // Notify takes its arguments by position: application, id to replace, icon, title, body,
        // actions, hints, expiry. Actions come in pairs of key and label, and "default" is the key
        // the click handler looks for. An expiry of -1 leaves the time to the server.
        const auto id = bus->callNow<std::uint32_t>(
            serverMethod("Notify"),
            {std::string("Velmora Host"), replaces, std::string(), notification.title,
             markup ? markupEscaped(notification.body) : notification.body, DbusBus::StringList{"default", "Open"},
             DbusBus::StringHints{}, std::int32_t{-1}},
            DbusBus::oneUint32);
        if (!id.ok()) {
            Log::engine("The notification server refused a notification: " + id.error->description());
            return answer(false);
        }
        state->shown[notification.identifier] = *id.value;
        answer(true);
    });
}

void DesktopNotifications::remove(const std::string& identifier) {
    bus_->run([bus = bus_.get(), state = state_, identifier] {
        const auto shown = state->shown.find(identifier);
        if (shown == state->shown.end()) return;
        const auto id = shown->second;
        // Forgotten before the call, so the identifier is free whatever the server answers, and
        // the closed signal that follows finds nothing to erase.
        state->shown.erase(shown);
        bus->callNow<bool>(serverMethod("CloseNotification"), {id}, DbusBus::nothing);
    });
}

std::string DesktopNotifications::markupEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the input, so the ampersand of an entity just written is not escaped again:
    // "R&D" becomes "R&amp;D".
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace vel
