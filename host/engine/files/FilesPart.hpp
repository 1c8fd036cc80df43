#pragma once

#include "host/engine/files/FileReceiver.hpp"
#include "host/engine/session/SessionPart.hpp"

namespace vel {

// Files the phone sends while it streams. What a session left unfinished is
// removed by the engine as its connection closes, streaming or not.
class FilesPart final : public SessionPart {
public:
    explicit FilesPart(FileReceiver& files) : files_(files) {}

    std::vector<MessageType> handles() const override {
        return {MessageType::fileOffer, MessageType::fileChunk, MessageType::fileEnd};
    }
    void start(const std::shared_ptr<PhoneLink>& phone, const SessionFacts&) override { phone_ = phone; }
    void handle(MessageType type, Bytes payload) override {
        if (auto phone = phone_.lock()) files_.handle(type, std::move(payload), *phone);
    }

private:
    FileReceiver& files_;
    std::weak_ptr<PhoneLink> phone_;
};

}  // namespace vel
