#include "kit/client/VelClient.hpp"

#include "kit/media/CursorShape.hpp"
#include "kit/media/VideoFrame.hpp"

namespace vel {

// The two media payloads; their decoders throw on a short packet, which
// the caller drops.
void VelClient::handleMediaMessage(MessageType type, const Bytes& payload) {
    if (type == MessageType::videoFrame) {
        if (onVideoFrame) onVideoFrame(VideoFrame::decode(payload));
    } else if (type == MessageType::cursorShape) {
        if (onCursorShape) onCursorShape(CursorShape::decode(payload));
    }
}

}  // namespace vel
