#pragma once

#include "platform/dbus/DbusError.hpp"
#include "kit/base/UniqueFd.hpp"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// Reads one reply or signal, in order, on the bus thread that received it.
// Every reader throws DbusError(badAnswer) when the next value is not of
// the type asked for. Does not own the message.
class DbusMessage {
public:
    explicit DbusMessage(sd_bus_message* message) : message_(message) {}

    std::string readString();      // "s"
    std::string readObjectPath();  // "o"
    std::vector<std::string> readStringArray();  // "as"
    bool readBool();               // "b"
    std::uint32_t readUint32();    // "u"
    std::uint64_t readUint64();    // "t"
    // "h": a copy of the descriptor that this side owns from now on.
    UniqueFd readFd();
    // "v" holding "b".
    bool readVariantBool();
    // "v" holding "s".
    std::string readVariantString();
    // "v" holding "t".
    std::uint64_t readVariantUint64();
    // "v" holding a structure whose second member is an object path, as
    // logind gives a user's display session: "(so)".
    std::string readVariantStructPath();
    // A PropertiesChanged signal: the boolean property `name` among the
    // changed ones of `interface`, if it is there.
    std::optional<bool> changedBool(std::string_view interface, std::string_view name);

    sd_bus_message* get() const { return message_; }

private:
    void check(int result, const char* what);

    sd_bus_message* message_;
};

}  // namespace vel
