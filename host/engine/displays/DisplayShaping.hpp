#pragma once

#include "kit/base/Queue.hpp"
#include "kit/protocol/messages/ClientInfo.hpp"

#include <memory>
#include <optional>

namespace vel {

// Shapes the shared display for the streaming phone (its size and larger
// text) and restores it after the phone leaves. Lives on the engine queue;
// its timer holds it weakly. Shapes nothing yet (the display follows the
// phone's turns only through the settle timer): the displays subsystem
// fills it in.
class DisplayShaping : public std::enable_shared_from_this<DisplayShaping> {
public:
    static std::shared_ptr<DisplayShaping> make(std::shared_ptr<Queue> queue);
    ~DisplayShaping();

    // Shapes the display for `info`; true when it changed, so the capture
    // restarts.
    bool apply(const ClientInfo& info);
    // A phone being turned sends several sizes; the display follows once
    // they settle.
    void viewportChanged();
    void reshape();
    void scheduleRestore(double delaySeconds);
    std::optional<bool> largerTextState(const std::optional<ClientInfo>& info);

private:
    explicit DisplayShaping(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    std::shared_ptr<Queue> queue_;
    TimerHandle reshapeTimer_;
};

}  // namespace vel
