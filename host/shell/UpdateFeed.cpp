/*
 * Reads the feed's JSON and compares versions, keeping no state. `parse` and `isNewer` both rest
 * on `components`, so a version that passes the first has numbers for the second.
 */
#include "host/shell/UpdateFeed.hpp"


#include <nlohmann/json.hpp>

#include <vector>

namespace vel::UpdateFeed {

namespace {

// Splits at the dots: "2.10" gives {2, 10} and "1..2" gives {1, 0, 2}. Text with no digit before
// the first other character, such as "v2.1", gives an empty list, which `parse` refuses.
std::vector<unsigned long> components(std::string_view version) {
    std::vector<unsigned long> numbers;
    unsigned long current = 0;
    bool digits = false;
    for (const char c : version) {
        if (c >= '0' && c <= '9') {
            current = current * 10 + static_cast<unsigned long>(c - '0');
            digits = true;
            // Capped after each digit, so a long run of digits can't keep growing until it wraps
            // round. Two components beyond the cap count as equal.
            if (current > 1'000'000'000UL) current = 1'000'000'000UL;
        } else if (c == '.') {
            numbers.push_back(current);
            current = 0;
        } else {
            break;  // "2.1-beta": the numbers before the suffix count
        }
    }
    if (!digits) return {};
    numbers.push_back(current);
    return numbers;
}

}  // namespace

std::optional<UpdateOffer> parse(std::string_view body) {
    // The `false` turns exceptions off, and broken JSON comes back as a discarded value.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto version = json.find("version");
    const auto page = json.find("page");
    if (version == json.end() || page == json.end() || !version->is_string() || !page->is_string()) return std::nullopt;
    UpdateOffer offer{version->get<std::string>(), page->get<std::string>()};
    if (components(offer.version).empty() || offer.version.size() > 64) return std::nullopt;
    // Only a secure page is ever opened for the user.
    if (offer.page.rfind("https://", 0) != 0 || offer.page.size() > 2048) return std::nullopt;
    return offer;
}

bool isNewer(std::string_view offered, std::string_view running) {
    auto a = components(offered);
    auto b = components(running);
    if (a.empty()) return false;
    const auto size = std::max(a.size(), b.size());
    // When the shared part is equal the longer vector compares as greater, so without padding {2,
    // 1, 0} would beat {2, 1}. A running version without numbers becomes all zeros, and 2.1 is
    // newer than that.
    a.resize(size, 0);
    b.resize(size, 0);
    return a > b;
}

bool shouldNotify(bool userInitiated, const std::optional<std::string>& notifiedVersion, const std::string& version) {
    // An unset `notifiedVersion` differs from any version, so the first scheduled find posts.
    return !userInitiated && notifiedVersion != version;
}

}  // namespace vel::UpdateFeed
