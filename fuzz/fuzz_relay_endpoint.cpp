// Relay endpoints are read from the command line, the settings and the
// network. Reading never fails loudly, and the text form of what was read
// reads back to the same endpoint whenever that form can name it.
#include "kit/base/Unicode.hpp"
#include "kit/protocol/messages/RelayEndpoint.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto endpoint = RelayEndpoint::parse(text);
    if (!endpoint) return 0;
    if (endpoint->host.empty()) __builtin_trap();
    const auto description = endpoint->description();
    // A host with white space at an end, or with both "]" and ":", has no text
    // form that reads back; no real host looks like that.
    const auto& host = endpoint->host;
    const bool nameable = trimWhitespaceAndNewlines(host) == host &&
                          (host.find(']') == std::string::npos || host.find(':') == std::string::npos);
    if (nameable && RelayEndpoint::parse(description) != endpoint) __builtin_trap();
    return 0;
}
