/*
 * Turns messages that arrive from the host into callbacks and state changes. While pairing, only a
 * pairing result or a bye has an effect; in a session, a switch on the type picks the decoder and
 * the callback that gets the value. A payload that does not decode changes nothing, except for a
 * bye, which ends the session whatever it contains. Both phases share handleBye and the
 * closingIntentionally_ flag, which is set before the final state so that the end counts as
 * expected.
 */
#include "kit/client/VelClient.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/base/VelText.hpp"
#include "kit/protocol/messages/ByeInfo.hpp"
#include "kit/protocol/messages/CursorPosition.hpp"
#include "kit/protocol/messages/DisplayPreview.hpp"
#include "kit/protocol/messages/PairingResult.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"

namespace vel {

namespace {

// Decodes a JSON payload and hands it on; a payload that does not decode is
// dropped, as is one nobody listens for.
template <typename T, typename Callback>
void deliverJSON(const Bytes& payload, const Callback& callback) {
    // Tested before decoding, so a message without a listener costs no parsing.
    if (!callback) return;
    if (auto value = VelJSON::tryDecode<T>(payload)) callback(*value);
}

}  // namespace

// --- pairing ---------------------------------------------------------------------

void VelClient::handlePairingMessage(MessageType type, const Bytes& payload,
                                     const std::shared_ptr<SecureChannel>& channel) {
    if (type == MessageType::pairingResult) {
        handlePairingResult(payload, channel);
    } else if (type == MessageType::bye) {
        handleBye(payload);
    }
}

void VelClient::handlePairingResult(const Bytes& payload, const std::shared_ptr<SecureChannel>& channel) {
    VEL_ON_QUEUE(*queue_);
    // An unreadable result leaves both the state and the channel as they were; it is not taken for
    // a refusal.
    const auto result = VelJSON::tryDecode<PairingResult>(payload);
    if (!result) return;
    if (!result->accepted) {
        // Set before close and setState, so that whatever those two trigger already finds the end
        // marked as intended. The other endings in this method keep the same order.
        closingIntentionally_ = true;
        channel->close("declined");
        setState(State::failed(result->reason.value_or(VelText::translate("The computer declined pairing"))));
        return;
    }
    // The identity we store must be the one whose hello we just checked: a
    // host that names another host here would have us trust an identity it
    // never proved.
    const auto& hello = channel->peerHello();
    // The hello's id is compared with a tag derived from the host ID, not with the ID itself, so
    // the result's ID goes through lanTag first. Without a hello there is nothing to compare with,
    // and the pairing is refused in the same way.
    if (!hello || VelCrypto::lanTag(result->hostID) != hello->id) {
        closingIntentionally_ = true;
        channel->close("declined");
        setState(State::failed(VelText::translate("The computer's answer didn't match its identity")));
        return;
    }
    const PairedHost host(result->hostID, result->hostName, result->secret, result->relay, std::nullopt,
                          result->publicAddress, currentDate());
    // Called before the channel closes and the state changes, so a listener already has the host's
    // record when it sees the closed state.
    if (onPaired) onPaired(host);
    closingIntentionally_ = true;
    channel->close("paired");
    setState(State::closed("paired"));
}

void VelClient::handleBye(const Bytes& payload) {
    // Set before decoding: even a bye with an unreadable payload is an intended end, and only its
    // reason falls back to the general text.
    closingIntentionally_ = true;
    const auto bye = VelJSON::tryDecode<ByeInfo>(payload);
    setState(State::closed(bye ? bye->reason : VelText::translate("The computer ended the session")));
}

// --- a session -------------------------------------------------------------------

void VelClient::handleMessage(MessageType type, const Bytes& payload) {
    VEL_ON_QUEUE(*queue_);
    // The JSON cases report a bad payload as an empty optional, while the binary decoders throw,
    // so one catch around the switch serves them all. The callbacks run inside it too, so an Error
    // thrown by a listener also ends here.
    try {
        switch (type) {
            case MessageType::hostInfo: deliverJSON<HostInfo>(payload, onHostInfo); return;
            case MessageType::videoFrame:
            case MessageType::cursorShape: handleMediaMessage(type, payload); return;
            case MessageType::cursor:
                // A position needs 8 bytes; a shorter payload is skipped here without an
                // exception, and a longer one is still accepted.
                if (onCursor && payload.size() >= 8) {
                    const auto position = CursorPosition::decode(payload);
                    onCursor(position.x, position.y);
                }
                return;
            case MessageType::audioConfig: deliverJSON<AudioConfig>(payload, onAudioConfig); return;
            // The listener gets the sound without the timestamp: a payload of 100 bytes reaches it
            // as 92, and one of exactly 8 is dropped.
            case MessageType::audioPacket:
                // Eight bytes of the host's timestamp, then at least one byte of sound.
                if (onAudioPacket && payload.size() >= 9) onAudioPacket(Bytes(payload.begin() + 8, payload.end()));
                return;
            case MessageType::clipboard:
                // Text is kept even when parts of it are not valid UTF-8, unlike the JSON
                // payloads, which are dropped whole.
                if (onClipboard) onClipboard(decodeUTF8Lossy(payload));
                return;
            case MessageType::fileResult: deliverJSON<FileResult>(payload, onFileResult); return;
            case MessageType::frontApp: deliverJSON<FrontAppInfo>(payload, onFrontApp); return;
            case MessageType::keyboardLayout: deliverJSON<MacKeyboardInfo>(payload, onKeyboardLayout); return;
            case MessageType::macNotice: deliverJSON<MacNotice>(payload, onMacNotice); return;
            case MessageType::appList:
                if (onAppList) {
                    // Not sent through deliverJSON, because the callback takes the list inside the
                    // decoded object and not the object.
                    if (auto list = VelJSON::tryDecode<MacAppList>(payload)) onAppList(list->apps);
                }
                return;
            case MessageType::appIcons:
                if (onAppIcon) {
                    const auto [id, png] = MacAppIcon::decode(payload);
                    onAppIcon(id, png);
                }
                return;
            case MessageType::displayPreview:
                if (onDisplayPreview) {
                    const auto preview = DisplayPreview::decode(payload);
                    onDisplayPreview(preview.display, preview.jpeg);
                }
                return;
            case MessageType::spaces: deliverJSON<MacSpaces>(payload, onSpaces); return;
            case MessageType::pong: handlePong(payload); return;
            case MessageType::status: deliverJSON<MacStatus>(payload, onStatus); return;
            case MessageType::bye: handleBye(payload); return;
            default:
                // The phone's own message types mean nothing coming back;
                // they still counted as hearing from the host.
                return;
        }
    } catch (const Error&) {
        // A payload too short for its layout is dropped like bad JSON.
    }
}

}  // namespace vel
