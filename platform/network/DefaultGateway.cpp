/*
 * Picks the gateway of the IPv4 default route out of the kernel's route text. defaultGateway reads
 * the whole file and passes its text to defaultGatewayIn, which splits each line after the heading
 * into columns and keeps the usable route with the lowest metric. A line that is short or does not
 * parse is skipped without failing the rest.
 */
#include "platform/network/DefaultGateway.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace vel {

namespace {

constexpr unsigned routeUp = 0x1;       // RTF_UP
constexpr unsigned routeGateway = 0x2;  // RTF_GATEWAY

// The whole text must be one number that fits 32 bits: from_chars stops at the first foreign
// character, so the end check turns down "1G" and also "0x1".
std::optional<std::uint32_t> hexNumber(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> decimalNumber(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Runs of blanks count as one separator, so padded columns give no empty fields. The views point
// into the caller's text and must not outlive it.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const auto start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

}  // namespace

std::optional<std::string> defaultGatewayIn(std::string_view routeTable) {
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    // The kernel prints the addresses as the 32-bit value in memory, so the
    // bytes go back into memory as they are and come out in network order.
    std::optional<std::uint32_t> best;
    std::uint32_t bestMetric = std::numeric_limits<std::uint32_t>::max();
    std::size_t start = 0;
    bool header = true;
    while (start < routeTable.size()) {
        auto end = routeTable.find('\n', start);
        if (end == std::string_view::npos) end = routeTable.size();
        const auto line = routeTable.substr(start, end - start);
        // For a last line without a newline this lands past the size, which ends the loop.
        start = end + 1;
        if (header) {
            header = false;
            continue;
        }
        const auto columns = fields(line);
        // The mask at index 7 is the last column read.
        if (columns.size() < 8) continue;
        const auto destination = hexNumber(columns[1]);
        const auto gateway = hexNumber(columns[2]);
        const auto flags = hexNumber(columns[3]);
        const auto metric = decimalNumber(columns[6]);
        const auto mask = hexNumber(columns[7]);
        if (!destination || !gateway || !flags || !metric || !mask) continue;
        // A zero destination with a nonzero mask covers only part of the address space, so it is
        // no default route.
        if (*destination != 0 || *mask != 0 || *gateway == 0) continue;
        // Both bits are required: flags 0003 pass, 0001 does not.
        if ((*flags & (routeUp | routeGateway)) != (routeUp | routeGateway)) continue;
        // The strict comparison keeps the first listed route when metrics are equal.
        if (!best || *metric < bestMetric) {
            best = *gateway;
            bestMetric = *metric;
        }
    }
    if (!best) return std::nullopt;
    in_addr address{};
    // On a little-endian machine 0101A8C0 lies in memory as C0 A8 01 01, the order inet_ntop
    // expects; swapping bytes here would reverse the address.
    std::memcpy(&address.s_addr, &*best, sizeof address.s_addr);
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &address, text, sizeof text)) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> defaultGateway(const std::filesystem::path& routeFile) {
    std::ifstream file(routeFile);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return defaultGatewayIn(text.str());
}

}  // namespace vel
