/*
 * Sends the phone's requests to the host, each as a message type with a payload that is empty,
 * plain text, JSON or an encoded input event. Apart from update they go through sendMessage, which
 * silently drops the message when there is no channel, so a caller learns nothing about delivery.
 * The update method also changes stored state, so it moves to the client's queue and sends from
 * there.
 */
#include "kit/client/VelClient.hpp"

#include "kit/protocol/messages/DisplayPreviewRequest.hpp"

namespace vel {

void VelClient::sendMessage(MessageType type, Bytes payload) {
    if (auto channel = currentChannel()) channel->send(type, std::move(payload));
}

void VelClient::send(const InputEvent& event) { sendMessage(MessageType::input, event.encoded()); }

void VelClient::sendClipboard(const std::string& text) { sendMessage(MessageType::clipboard, bytesOf(text)); }

void VelClient::selectInputSource(const std::string& id) { sendMessage(MessageType::selectInputSource, bytesOf(id)); }

void VelClient::requestAppList() { sendMessage(MessageType::appList, {}); }

void VelClient::requestAppIcons(const std::vector<std::string>& ids) {
    // An empty list asks for nothing, so no message is spent on it.
    if (ids.empty()) return;
    sendMessage(MessageType::appIcons, VelJSON::encode(ids));
}

void VelClient::openApp(const std::string& id) { sendMessage(MessageType::openApp, bytesOf(id)); }

// The number travels as decimal text: space 42 becomes the two characters "42".
void VelClient::showSpace(std::uint64_t space) { sendMessage(MessageType::showSpace, bytesOf(std::to_string(space))); }

void VelClient::requestStatus(const StatusRequest& request) {
    sendMessage(MessageType::status, VelJSON::encode(request));
}

void VelClient::requestDisplayPreviews(bool on) {
    sendMessage(MessageType::displayPreviews, VelJSON::encode(DisplayPreviewRequest{on, previewPixels}));
}

void VelClient::requestCopy() { sendMessage(MessageType::copy, {}); }

void VelClient::requestKeyframe() { sendMessage(MessageType::requestKeyframe, {}); }

void VelClient::update(ClientInfo info) {
    // The weak pointer keeps a waiting block from prolonging the client's life; if the client is
    // gone by then, nothing happens.
    queue_->async([weak = weak_from_this(), info = std::move(info)]() mutable {
        auto self = weak.lock();
        // Only info that was set before can be replaced, and an equal value is not sent again.
        if (!self || !self->info_ || *self->info_ == info) return;
        // Taken as given: the phone app states the path it wants the host to see.
        self->info_ = std::move(info);
        // Without a channel the new info is still kept in info_; only the message is left out.
        if (self->channel_) self->channel_->sendOnQueue(MessageType::settings, VelJSON::encode(*self->info_));
    });
}

}  // namespace vel
