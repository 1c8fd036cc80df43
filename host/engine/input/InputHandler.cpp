#include "host/engine/input/InputHandler.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/base/Unicode.hpp"
#include "platform/input/DryRunInjector.hpp"

namespace vel {
namespace {

constexpr double wakeIntervalForInput = 5;
constexpr auto summaryInterval = std::chrono::seconds(2);

}  // namespace

InputHandler::InputHandler(std::shared_ptr<Queue> queue, InputInjecting& injector,
                           std::shared_ptr<UserActivity> activity, Hooks hooks)
    : queue_(std::move(queue)), injector_(injector), activity_(std::move(activity)), hooks_(std::move(hooks)) {}

void InputHandler::handle(const Bytes& payload) {
    VEL_ON_QUEUE(*queue_);
    std::optional<InputEvent> event;
    try {
        event = InputEvent::decode(payload);
    } catch (const std::exception&) {
        hooks_.log("input ignored: undecodable (" + std::to_string(payload.size()) + " bytes)");
        return;
    }
    if (hooks_.needsWaking()) declareUserActivity(wakeIntervalForInput);
    injector_.setTargetBounds(hooks_.shownDisplay());
    injector_.post(*event);
    noteInput(*event);
}

void InputHandler::declareUserActivity(double minInterval) {
    VEL_ON_QUEUE(*queue_);
    const auto now = queue_->now();
    if (lastWake_ && now - *lastWake_ < seconds(minInterval)) return;
    lastWake_ = now;
    activity_->declare();
}

void InputHandler::noteInput(const InputEvent& event) {
    ++received_;
    const auto now = queue_->now();
    if (summarisedAt_ && now - *summarisedAt_ <= summaryInterval) return;
    summarisedAt_ = now;
    std::string summary =
        "Input: " + std::to_string(received_) + " received, " + std::to_string(injector_.postedCount()) + " posted";
    if (!hooks_.canPost()) summary += " \u2014 blocked: Velmora Host needs an Xorg session to post input";
    hooks_.log(summary + "; last " + describe(event));
    hooks_.publishSummary(summary);
}

std::string InputHandler::describe(const InputEvent& event) {
    if (const auto* text = event.as<InputEvent::Text>()) {
        std::size_t characters = 0;
        for (std::size_t at = 0; at < text->text.size(); ++characters) {
            const auto c = decodeUTF8At(text->text, at);
            at += c ? c->length : 1;
        }
        return "text(" + std::to_string(characters) + " characters)";
    }
    return DryRunInjector::describe(event);
}

}  // namespace vel
