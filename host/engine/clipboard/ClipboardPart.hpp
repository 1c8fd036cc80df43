#pragma once

#include "host/engine/clipboard/ClipboardSync.hpp"
#include "host/engine/session/SessionPart.hpp"

namespace vel {

// The shared clipboard while the phone streams: on when the setting and the
// phone both want it; the phone's text and its Copy.
class ClipboardPart final : public SessionPart {
public:
    explicit ClipboardPart(ClipboardSync& clipboard) : clipboard_(clipboard) {}

    std::vector<MessageType> handles() const override { return {MessageType::clipboard, MessageType::copy}; }
    void start(const std::shared_ptr<PhoneLink>& phone, const SessionFacts& facts) override {
        phone_ = phone;
        apply(facts);
    }
    // New settings change nothing before the picture runs: the request
    // then still waits to be started with.
    void update(const SessionFacts& facts, const std::optional<ClientInfo>&) override {
        if (facts.pictureRunning) apply(facts);
    }
    void handle(MessageType type, Bytes payload) override {
        if (type == MessageType::clipboard) {
            clipboard_.writeFromPhone(payload);
        } else if (auto phone = phone_.lock()) {
            clipboard_.copySelection(phone);
        }
    }
    void stop(EndReason) override { clipboard_.stop(); }

private:
    void apply(const SessionFacts& facts) {
        if (facts.settings.shareClipboard && facts.request && facts.request->clipboard) {
            clipboard_.start();
        } else {
            clipboard_.stop();
        }
    }

    ClipboardSync& clipboard_;
    std::weak_ptr<PhoneLink> phone_;
};

}  // namespace vel
