/*
 * Gives each session message its byte and turns a received byte back into a message type. The
 * numbers are the wire format itself, so a changed value would break talk with a peer that uses
 * the old one. They have gaps, which is why messageType names every known case instead of testing
 * a range, and a new message needs an entry both in the enumeration and in its switch.
 */
#pragma once

#include <cstdint>
#include <optional>

namespace vel {

// The one byte in front of every session message.
enum class MessageType : std::uint8_t {
    clientHello = 0x01,
    hostInfo = 0x02,
    input = 0x10,
    videoFrame = 0x20,
    requestKeyframe = 0x21,
    cursor = 0x22,
    cursorShape = 0x23,
    audioConfig = 0x30,
    audioPacket = 0x31,
    clipboard = 0x40,
    fileOffer = 0x41,
    fileChunk = 0x42,
    fileEnd = 0x43,
    fileResult = 0x44,
    frontApp = 0x45,
    keyboardLayout = 0x46,
    selectInputSource = 0x47,
    macNotice = 0x48,
    appList = 0x49,
    appIcons = 0x4a,
    openApp = 0x4b,
    displayPreviews = 0x4c,
    displayPreview = 0x4d,
    copy = 0x4e,
    spaces = 0x4f,
    ping = 0x50,
    pong = 0x51,
    showSpace = 0x52,
    status = 0x53,
    pairingResult = 0x60,
    pairNonce = 0x61,
    settings = 0x70,
    bye = 0x7f,
};

constexpr std::uint8_t rawValue(MessageType type) { return static_cast<std::uint8_t>(type); }

// The case for a byte; none for the bytes that name no message.
constexpr std::optional<MessageType> messageType(std::uint8_t byte) {
    // The enumeration has a fixed underlying type, so casting a byte that names no message is well
    // defined.
    switch (static_cast<MessageType>(byte)) {
        // There is no default, so a compiler can warn when a message is left out of this list.
        case MessageType::clientHello: case MessageType::hostInfo: case MessageType::input:
        case MessageType::videoFrame: case MessageType::requestKeyframe: case MessageType::cursor:
        case MessageType::cursorShape: case MessageType::audioConfig: case MessageType::audioPacket:
        case MessageType::clipboard: case MessageType::fileOffer: case MessageType::fileChunk:
        case MessageType::fileEnd: case MessageType::fileResult: case MessageType::frontApp:
        case MessageType::keyboardLayout: case MessageType::selectInputSource: case MessageType::macNotice:
        case MessageType::appList: case MessageType::appIcons: case MessageType::openApp:
        case MessageType::displayPreviews: case MessageType::displayPreview: case MessageType::copy:
        case MessageType::spaces: case MessageType::ping: case MessageType::pong: case MessageType::showSpace:
        case MessageType::status: case MessageType::pairingResult: case MessageType::pairNonce:
        case MessageType::settings: case MessageType::bye:
            return static_cast<MessageType>(byte);
    }
    // Reached for bytes in the gaps, such as 0x03 or 0x54.
    return std::nullopt;
}

}  // namespace vel
