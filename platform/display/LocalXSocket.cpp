#include "platform/display/LocalXSocket.hpp"

#include <algorithm>
#include <charconv>

namespace vel {

namespace {

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "N" or "N.S", the numbers as xcb reads them.
std::optional<std::string_view> displayNumber(std::string_view text) {
    const auto dot = text.find('.');
    const auto number = text.substr(0, dot);
    if (!allDigits(number)) return std::nullopt;
    if (dot != std::string_view::npos && !allDigits(text.substr(dot + 1))) return std::nullopt;
    return number;
}

}  // namespace

std::optional<std::string> localXSocket(std::string_view display) {
    if (display.starts_with('/')) {
        // A screen after the socket's path is ".S" with S from 1 on; ".0" is
        // the default screen and xcb keeps it as part of the name.
        const auto dot = display.rfind('.');
        if (dot != std::string_view::npos && dot + 1 < display.size() && display[dot + 1] != '0' &&
            allDigits(display.substr(dot + 1)) && display.find('/', dot) == std::string_view::npos) {
            display = display.substr(0, dot);
        }
        return std::string(display);
    }
    const auto colon = display.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto number = displayNumber(display.substr(colon + 1));
    if (!number) return std::nullopt;
    // "protocol/host": the unix protocol is local whatever host it names;
    // otherwise only no host or the host "unix" is.
    auto host = display.substr(0, colon);
    std::string_view protocol;
    if (const auto slash = host.rfind('/'); slash != std::string_view::npos) {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    const bool local = protocol == "unix" || (protocol.empty() && (host.empty() || host == "unix"));
    if (!local) return std::nullopt;
    // xcb reads the number as an int; a larger one names no server.
    int n = 0;
    if (std::from_chars(number->data(), number->data() + number->size(), n).ec != std::errc()) return std::nullopt;
    return "/tmp/.X11-unix/X" + std::to_string(n);
}

}  // namespace vel
