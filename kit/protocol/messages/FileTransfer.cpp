/*
 * Turns the offer that opens a file transfer and the answer to it into JSON and back. Each carries
 * the transfer's id, and every field is read as required, so detail is expected on success as well
 * as on failure.
 */
#include "kit/protocol/messages/FileTransfer.hpp"

namespace vel {

Json FileOffer::toJSON() const { return JsonObjectWriter().set("id", id).set("name", name).set("size", size).take(); }

FileOffer FileOffer::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {
        .id = r.required<std::uint32_t>("id"),
        .name = r.required<std::string>("name"),
        .size = r.required<std::int64_t>("size"),
    };
}

Json FileResult::toJSON() const { return JsonObjectWriter().set("id", id).set("ok", ok).set("detail", detail).take(); }

FileResult FileResult::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {
        .id = r.required<std::uint32_t>("id"),
        .ok = r.required<bool>("ok"),
        .detail = r.required<std::string>("detail"),
    };
}

}  // namespace vel
