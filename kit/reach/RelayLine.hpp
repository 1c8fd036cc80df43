#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vel::RelayLine {

// The single-line preamble every connection to a relay speaks before
// framing starts. Keywords are upper case and separated from their argument
// by exactly one space; answers are compared exactly after trimming.
inline constexpr std::string_view host = "HOST ";
inline constexpr std::string_view ping = "PING";
inline constexpr std::string_view incoming = "INCOMING ";
inline constexpr std::string_view accept = "ACCEPT ";
inline constexpr std::string_view client = "CLIENT ";
inline constexpr std::string_view status = "STATUS ";
inline constexpr std::string_view probe = "PROBE ";
inline constexpr std::string_view ok = "OK";
inline constexpr std::string_view err = "ERR ";
inline constexpr std::string_view online = "ONLINE";
inline constexpr std::string_view offline = "OFFLINE";
inline constexpr std::string_view reachable = "REACHABLE";
inline constexpr std::string_view unreachable = "UNREACHABLE";

// The argument behind `keyword` when `line` starts with it; none otherwise.
inline std::optional<std::string> argument(std::string_view line, std::string_view keyword) {
    if (!line.starts_with(keyword)) return std::nullopt;
    return std::string(line.substr(keyword.size()));
}

}  // namespace vel::RelayLine
