#pragma once

#include "host/reach/HttpClient.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vel {

// A router's answer to one SOAP action.
struct SOAPReply {
    enum class Kind : std::uint8_t { ok, fault, noAnswer };
    Kind kind = Kind::noAnswer;
    std::string body;                  // ok: the reply body as text
    std::optional<std::int64_t> code;  // fault: the UPnP error code in the body, when there is one

    static SOAPReply ok(std::string body) { return {Kind::ok, std::move(body), std::nullopt}; }
    static SOAPReply fault(std::optional<std::int64_t> code) { return {Kind::fault, {}, code}; }
    static SOAPReply noAnswer() { return {}; }
    friend bool operator==(const SOAPReply&, const SOAPReply&) = default;
};

// The SOAP envelope the router's control URL takes, and how its replies read.
namespace UPnPSoap {

using Arguments = std::vector<std::pair<std::string, std::string>>;

inline constexpr auto timeout = std::chrono::seconds(4);
// A longer reply is no reply: a router's answer fits in a few hundred bytes.
inline constexpr std::size_t maxReply = 64 * 1024;

// The body: one line, values as they are (digits, fixed words, an IPv4
// address; nothing that needs escaping).
std::string body(const std::string& service, const std::string& action, const Arguments& arguments);
HttpRequest request(const HttpUrl& control, const std::string& service, const std::string& action,
                    const Arguments& arguments);
SOAPReply reply(const HttpReply& http);

}  // namespace UPnPSoap

}  // namespace vel
