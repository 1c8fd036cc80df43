/*
 * Sorts a peer into local or not by the text of its address. The endpoint and asio overloads
 * reduce their argument to text and share the one set of rules in isLocal(string_view). That
 * function first strips what doesn't decide the answer (zone, mapped prefix, letter case), then
 * tries the fixed names, IPv4, IPv6 and finally the name suffixes.
 */
#include "kit/reach/NetworkAddress.hpp"

#include "kit/base/NumberText.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vel::NetworkAddress {

namespace {

// Changes ASCII letters only, so the result doesn't depend on the process's locale.
std::string lowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return result;
}

// Every piece between dots that reads as a number from 0 to 255; pieces
// that don't read are left out.
std::vector<int> dottedNumbers(std::string_view text) {
    std::vector<int> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto dot = std::min(text.find('.', start), text.size());
        const auto piece = text.substr(start, dot - start);
        if (!piece.empty()) {
            if (const auto number = parseInteger<std::uint8_t>(piece)) numbers.push_back(*number);
        }
        start = dot + 1;
    }
    return numbers;
}

// The first two numbers are enough, since no range here has a prefix longer than 16 bits.
bool isLocalIPv4(int first, int second) {
    switch (first) {
    case 10:
    case 127:
        return true;
    case 100:
        return second >= 64 && second <= 127;
    case 169:
        return second == 254;
    case 172:
        return second >= 16 && second <= 31;
    case 192:
        return second == 168;
    default:
        return false;
    }
}

// Link-local fe80::/10 and unique-local fc00::/7, judged on the address's
// bits: in text, "fc::1" is 00fc::1 and "fe8::" is 0fe8::, neither local.
bool isLocalIPv6(const std::string& text) {
    in6_addr address{};
    if (::inet_pton(AF_INET6, text.c_str(), &address) != 1) return false;
    const auto* bytes = address.s6_addr;
    // The mask keeps the top two bits of the second byte, so fe80 to febf match: 0x9f & 0xc0 is
    // 0x80, while 0xc0 & 0xc0 is not.
    const bool linkLocal = bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
    // Clearing the lowest bit lets fc and fd both match.
    const bool uniqueLocal = (bytes[0] & 0xfe) == 0xfc;
    return linkLocal || uniqueLocal;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

bool isLocal(std::string_view text) {
    // An IPv6 zone (fe80::1%en0) says which link, not which address.
    text = text.substr(0, text.find('%'));
    constexpr std::string_view mapped = "::ffff:";
    if (text.substr(0, mapped.size()) == mapped) text.remove_prefix(mapped.size());

    const auto lower = lowercased(text);
    // "::1" has to be caught here, because isLocalIPv6() knows only the link-local and
    // unique-local ranges.
    if (lower == "localhost" || lower == "::1") return true;

    const auto numbers = dottedNumbers(lower);
    if (numbers.size() == 4) return isLocalIPv4(numbers[0], numbers[1]);

    // A colon can't occur in a host name, so such a text is judged as IPv6 alone and never reaches
    // the suffix test.
    if (lower.find(':') != std::string::npos) return isLocalIPv6(lower);

    return endsWith(lower, ".local") || endsWith(lower, ".local.");
}

bool isLocal(const NetworkEndpoint& endpoint) {
    // A service came from browsing, so its resolved address isn't examined.
    if (endpoint.isService()) return true;
    return isLocal(endpoint.host().text);
}

bool isLocal(const asio::ip::address& address) { return isLocal(address.to_string()); }

}  // namespace vel::NetworkAddress
