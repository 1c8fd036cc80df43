/*
 * Takes a phone's input payload through decoding, waking, aiming and posting, then counts it for
 * the rationed summary. Wakes asked for by input, by a session start or by the UserActivityAsked
 * event share one timestamp, so a wake from one source can hold back the next from another. All of
 * it runs on the engine queue, which guards the counters and timestamps.
 */
#include "host/engine/input/InputHandler.hpp"

#include "host/engine/session/HostEvents.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/Unicode.hpp"
#include "platform/input/DryRunInjector.hpp"

namespace vel {
namespace {

constexpr double wakeIntervalForInput = 5;
constexpr auto summaryInterval = std::chrono::seconds(2);

}  // namespace

InputHandler::InputHandler(std::shared_ptr<Queue> queue, InputInjecting& injector,
                           std::shared_ptr<UserActivity> activity, std::shared_ptr<MediaSource> media,
                           std::function<bool()> accessibilityGranted, bool dryRunInput, EngineLink& link)
    : queue_(std::move(queue)),
      injector_(injector),
      activity_(std::move(activity)),
      media_(std::move(media)),
      accessibilityGranted_(std::move(accessibilityGranted)),
      dryRunInput_(dryRunInput),
      link_(link.keep()) {
    link_->events().on<events::UserActivityAsked>(
        [this](const events::UserActivityAsked& asked) { declareUserActivity(asked.interval); });
    link_->events().on<events::DisplayServerBack>([this] { injector_.reconnect(); });
}

void InputHandler::handle(const Bytes& payload) {
    VEL_ON_QUEUE(*queue_);
    std::optional<InputEvent> event;
    try {
        event = InputEvent::decode(payload);
    } catch (const std::exception&) {
        // A phone can send these as often as it likes: rationed.
        link_->logLimited("input ignored", "input ignored: undecodable (" + std::to_string(payload.size()) + " bytes)");
        return;
    }
    const auto facts = link_->facts();
    if (facts.locked || facts.mainDisplayAsleep) declareUserActivity(wakeIntervalForInput);
    // Set anew before each post, so an event lands on the display shown now, even if that changed
    // since the last one.
    injector_.setTargetBounds(media_->displayBounds());
    injector_.post(*event);
    noteInput(*event);
}

void InputHandler::declareUserActivity(double minInterval) {
    VEL_ON_QUEUE(*queue_);
    const auto now = queue_->now();
    // With an interval of 5, a call 3 s after the last wake is dropped and leaves the timestamp
    // alone; with 0 the elapsed time is never less, so the call goes through.
    if (lastWake_ && now - *lastWake_ < seconds(minInterval)) return;
    lastWake_ = now;
    activity_->declare();
}

void InputHandler::noteInput(const InputEvent& event) {
    // Counted before the rationing below, so a summary includes the events that passed silently
    // since the last; payloads that failed to decode never get here.
    ++received_;
    const auto now = queue_->now();
    if (summarisedAt_ && now - *summarisedAt_ <= summaryInterval) return;
    summarisedAt_ = now;
    std::string summary =
        "Input: " + std::to_string(received_) + " received, " + std::to_string(injector_.postedCount()) + " posted";
    if (!canPost()) summary += " \u2014 blocked: Velmora Host needs an Xorg session to post input";
    // Rationed already: at most one every 2 s.
    link_->log(summary + "; last " + describe(event));
    link_->publish([summary](EngineState& shown) { shown.inputSummary = summary; });
}

bool InputHandler::canPost() const { return dryRunInput_ || accessibilityGranted_(); }

std::string InputHandler::describe(const InputEvent& event) {
    if (const auto* text = event.as<InputEvent::Text>()) {
        std::size_t characters = 0;
        // Steps by whole characters, or by one byte where decoding fails, so ill-formed text still
        // ends the loop: "aé" is 3 bytes and counts as 2.
        for (std::size_t at = 0; at < text->text.size(); ++characters) {
            const auto c = decodeUTF8At(text->text, at);
            at += c ? c->length : 1;
        }
        return "text(" + std::to_string(characters) + " characters)";
    }
    return DryRunInjector::describe(event);
}

}  // namespace vel
