/*
 * Hooks a printer up to a client's callbacks and writes what arrives to standard output. Rare
 * events become a line at once through say, while video frames, audio packets and pointer moves
 * only raise counters that summarise later prints and resets. One mutex guards both the counters
 * and the output. It is not recursive, so code that holds it must let go before calling say.
 */
#include "Printer.hpp"

#include "kit/base/Log.hpp"
#include "kit/media/CursorShape.hpp"
#include "kit/media/VideoFrame.hpp"

#include <cstdio>
#include <iostream>

namespace vel::tool {

namespace {

// Whole payloads can be long (icons, pictures); a line shows their start.
std::string shortJSON(const Bytes& json) {
    constexpr std::size_t limit = 400;
    // Escaping comes before measuring, so the limit of 400 bytes applies to the text as printed,
    // which can be longer than the JSON itself.
    auto text = Log::escaped(std::string(textOf(json)));
    if (text.size() <= limit) return text;
    // Cut on a character's first byte, so the line stays UTF-8.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    // With a two-byte character at bytes 399 and 400, cut steps back from 400 to 399 and the whole
    // character is dropped. The ellipsis comes on top of the limit.
    return text.substr(0, cut) + "…";
}

// Encodes the value first; for Bytes the plain overload above is the better match and does the
// cutting.
template <typename T>
std::string shortJSON(const T& value) {
    return shortJSON(VelJSON::encode(value));
}

}  // namespace

void Printer::say(const std::string& line) {
    std::lock_guard lock(mutex_);
    // std::endl flushes, so each line shows at once even when output goes to a pipe or file.
    std::cout << line << std::endl;
}

void Printer::summarise(std::string_view span) {
    std::uint64_t frames, keys, audio, cursor;
    {
        std::lock_guard lock(mutex_);
        // Reading and zeroing happen under one lock, so an arrival is counted in exactly one
        // summary and the four numbers belong to the same moment.
        frames = std::exchange(frames_, 0);
        keys = std::exchange(keyFrames_, 0);
        audio = std::exchange(audioPackets_, 0);
        cursor = std::exchange(cursorMoves_, 0);
    }
    say("received " + std::string(span) + ": " + std::to_string(frames) + " video frames (" + std::to_string(keys) + " key frames), " +
        std::to_string(audio) + " audio packets, " + std::to_string(cursor) + " pointer positions");
}

bool Printer::heardSound() {
    std::lock_guard lock(mutex_);
    return heardSound_;
}

// The callbacks keep a pointer to this printer, so it must outlive their last call.
void Printer::watch(VelClient& client) {
    client.onReached = [this] { say("reached the host; handshake follows"); };
    client.onHostInfo = [this](const HostInfo& info) { say("hostInfo " + shortJSON(info)); };
    client.onVideoFrame = [this](const VideoFrame& frame) {
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            // The first key frame says what the picture is.
            first = frame.isKeyframe && !sawKeyFrame_;
            if (frame.isKeyframe) sawKeyFrame_ = true;
            ++frames_;
            // A key frame counts in both totals: 300 frames with 5 key frames among them print as
            // "300 video frames (5 key frames)".
            if (frame.isKeyframe) ++keyFrames_;
        }
        if (first) say("video " + std::to_string(frame.width) + "x" + std::to_string(frame.height));
    };
    client.onCursorShape = [this](const CursorShape& shape) {
        say("cursorShape " + std::to_string(shape.size.width) + "x" + std::to_string(shape.size.height) + " points, " +
            std::to_string(shape.png.size()) + " bytes of PNG");
    };
    client.onAudioConfig = [this](const AudioConfig& config) {
        {
            std::lock_guard lock(mutex_);
            heardSound_ = true;
        }
        say("audioConfig " + shortJSON(config));
    };
    client.onAudioPacket = [this](const Bytes&) {
        std::lock_guard lock(mutex_);
        // Kept apart from audioPackets_, which summarise sets back to zero, so heardSound still
        // answers yes afterwards.
        heardSound_ = true;
        ++audioPackets_;
    };
    client.onClipboard = [this](const std::string& text) { say("clipboard " + Log::escaped(text)); };
    client.onRoundTrip = [this](double ms) {
        char text[64];
        std::snprintf(text, sizeof text, "round trip %.1f ms", ms);
        say(text);
    };
    client.onCursor = [this](float, float) {
        std::lock_guard lock(mutex_);
        ++cursorMoves_;
    };
    client.onFileResult = [this](const FileResult& result) { say("fileResult " + shortJSON(result)); };
    client.onFrontApp = [this](const FrontAppInfo& app) { say("frontApp " + shortJSON(app)); };
    client.onKeyboardLayout = [this](const MacKeyboardInfo& info) {
        say("keyboardLayout " + Log::escaped(info.id) + " (" + Log::escaped(info.name) + ")");
    };
    client.onAppList = [this](const std::vector<MacApp>& apps) { say("appList " + std::to_string(apps.size()) + " apps"); };
    client.onDisplayPreview = [this](std::uint32_t display, const Bytes& jpeg) {
        say("displayPreview " + std::to_string(display) + " " + std::to_string(jpeg.size()) + " bytes");
    };
    client.onAppIcon = [this](const std::string& id, const Bytes& png) {
        say("appIcon " + Log::escaped(id) + " " + std::to_string(png.size()) + " bytes");
    };
    client.onMacNotice = [this](const MacNotice& notice) { say("macNotice " + shortJSON(notice)); };
    client.onSpaces = [this](const MacSpaces& spaces) { say("spaces " + shortJSON(spaces)); };
    client.onStatus = [this](const MacStatus& status) { say("status " + shortJSON(status)); };
}

}  // namespace vel::tool
