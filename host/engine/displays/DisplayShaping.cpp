#include "host/engine/displays/DisplayShaping.hpp"

#include "kit/base/QueueAffinity.hpp"

namespace vel {

namespace {

constexpr double reshapeDelay = 1.5;

}  // namespace

std::shared_ptr<DisplayShaping> DisplayShaping::make(std::shared_ptr<Queue> queue) {
    return std::shared_ptr<DisplayShaping>(new DisplayShaping(std::move(queue)));
}

DisplayShaping::~DisplayShaping() { reshapeTimer_.cancel(); }

bool DisplayShaping::apply(const ClientInfo&) {
    VEL_ON_QUEUE(*queue_);
    return false;
}

void DisplayShaping::viewportChanged() {
    VEL_ON_QUEUE(*queue_);
    reshapeTimer_.cancel();
    std::weak_ptr<DisplayShaping> weak = weak_from_this();
    reshapeTimer_ = queue_->after(seconds(reshapeDelay), [weak] {
        if (auto shaping = weak.lock()) shaping->reshape();
    });
}

void DisplayShaping::reshape() { VEL_ON_QUEUE(*queue_); }

void DisplayShaping::scheduleRestore(double) { VEL_ON_QUEUE(*queue_); }

std::optional<bool> DisplayShaping::largerTextState(const std::optional<ClientInfo>&) {
    VEL_ON_QUEUE(*queue_);
    return std::nullopt;
}

}  // namespace vel
