#include "host/engine/status/StatusPart.hpp"

#include "host/engine/HostSession.hpp"
#include "host/engine/status/StatusBuilder.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/mac/StatusRequest.hpp"

namespace vel {

namespace {

// Whether another answer may wait on the phone's connection now.
bool canReply(const PhoneLink& phone) { return phone.bytesInFlight() < HostSession::replyBacklogLimit; }

}  // namespace

void StatusPart::handle(MessageType, Bytes payload) {
    const auto phone = phone_.lock();
    // A phone asking faster than it reads gets no more answers to hold.
    if (!phone || !canReply(*phone)) return;
    const auto request = VelJSON::tryDecode<StatusRequest>(payload);
    if (!request) return;
    // The phone can ask as often as it likes.
    link_->logLimited("status for the widgets",
                     std::string("status for the widgets") + (request->picture ? ", with a picture" : ""));
    if (!replies_) {
        StatusReplies::Hooks hooks;
        hooks.build = [builder = builder_, wanted = wanted_](const StatusReplies::Ask& ask,
                                                             std::function<void(MacStatus)> done) {
            if (auto held = builder.lock()) held->build(ask.icons, ask.picture, false, std::move(done), wanted);
        };
        hooks.canSend = [weak = phone_] {
            const auto target = weak.lock();
            return target && canReply(*target);
        };
        hooks.send = [weak = phone_](const Bytes& payload) {
            if (auto target = weak.lock()) target->send(MessageType::status, payload);
        };
        replies_ = StatusReplies::make(queue_, std::move(hooks));
    }
    replies_->request({request->icons == true, request->picture});
}

}  // namespace vel
