/*
 * Turns a hello into a six-key JSON object and back, with encode and decode carrying that form to
 * and from bytes through VelJSON.
 */
#include "kit/protocol/secure/HandshakeHello.hpp"

namespace vel {

Json HandshakeHello::toJSON() const {
    return JsonObjectWriter()
        .set("v", v)
        .set("mode", mode)
        .set("id", id)
        .set("name", name)
        .set("ephemeral", ephemeral)
        .set("nonce", nonce)
        .take();
}

HandshakeHello HandshakeHello::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    HandshakeHello hello;
    // Values pass as read: nothing here compares v with a version, or the length of ephemeral or
    // nonce with the expected size.
    hello.v = r.required<std::int64_t>("v");
    hello.mode = r.required<HandshakeMode>("mode");
    hello.id = r.required<std::string>("id");
    hello.name = r.required<std::string>("name");
    hello.ephemeral = r.required<Bytes>("ephemeral");
    hello.nonce = r.required<Bytes>("nonce");
    return hello;
}

Bytes HandshakeHello::encode() const { return VelJSON::encode(*this); }

std::optional<HandshakeHello> HandshakeHello::decode(ByteSpan bytes) { return VelJSON::tryDecode<HandshakeHello>(bytes); }

}  // namespace vel
