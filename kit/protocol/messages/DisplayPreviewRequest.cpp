/*
 * Writes the preview switch and the picture size as JSON and reads both back as required, even
 * when turning previews off.
 */
#include "kit/protocol/messages/DisplayPreviewRequest.hpp"

namespace vel {

Json DisplayPreviewRequest::toJSON() const { return JsonObjectWriter().set("on", on).set("pixels", pixels).take(); }

DisplayPreviewRequest DisplayPreviewRequest::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {.on = r.required<bool>("on"), .pixels = r.required<std::int64_t>("pixels")};
}

}  // namespace vel
