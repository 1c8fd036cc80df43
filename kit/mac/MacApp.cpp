/*
 * Carries the application list as JSON and each icon as a compact binary payload. The JSON readers
 * require every field, and the icon's encoder and decoder must agree on the same layout: a
 * length-prefixed identifier followed by the image.
 */
#include "kit/mac/MacApp.hpp"

#include "kit/base/ByteReader.hpp"
#include "kit/base/ByteWriter.hpp"
#include "kit/base/Unicode.hpp"

#include <algorithm>

namespace vel {

Json MacApp::toJSON() const { return JsonObjectWriter().set("id", id).set("name", name).set("version", version).take(); }

MacApp MacApp::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {.id = r.required<std::string>("id"),
            .name = r.required<std::string>("name"),
            .version = r.required<std::string>("version")};
}

Json MacAppList::toJSON() const { return JsonObjectWriter().set("apps", apps).take(); }

MacAppList MacAppList::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {.apps = r.required<std::vector<MacApp>>("apps")};
}

Bytes MacAppIcon::encode(std::string_view id, ByteSpan png) {
    // The length has to fit the 16-bit prefix. The cut counts bytes and may split a character,
    // which decode() then replaces.
    const auto length = std::min<std::size_t>(id.size(), 0xFFFF);
    ByteWriter writer(2 + length + png.size());
    writer.blob16(ByteSpan(reinterpret_cast<const std::uint8_t*>(id.data()), length));
    writer.bytes(png);
    return writer.take();
}

std::pair<std::string, Bytes> MacAppIcon::decode(ByteSpan payload) {
    ByteReader reader(payload);
    // Must be read before rest(), which returns whatever follows the identifier.
    auto id = decodeUTF8Lossy(reader.blob16());
    return {std::move(id), reader.rest()};
}

}  // namespace vel
