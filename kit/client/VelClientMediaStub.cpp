#include "kit/client/VelClient.hpp"

namespace vel {

// Video frames and cursor shapes need the media module's decoders; until it
// is part of the build they are dropped like any payload that cannot be read.
void VelClient::handleMediaMessage(MessageType, const Bytes&) {}

}  // namespace vel
