#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vel {

// What the update feed offers: `{"version": "2.1", "page": "https://…"}`.
struct UpdateOffer {
    std::string version;
    std::string page;  // always https
    bool operator==(const UpdateOffer&) const = default;
};

namespace UpdateFeed {

// None when the body is not such an object, the version has no number in
// it, or the page is not an https address.
std::optional<UpdateOffer> parse(std::string_view body);

// Compares per numeric component ("2.10" is newer than "2.9"; a missing
// component counts as 0, so "2.1" equals "2.1.0").
bool isNewer(std::string_view offered, std::string_view running);

// Whether a find posts the "update" notification: only a scheduled check,
// and once per version.
bool shouldNotify(bool userInitiated, const std::optional<std::string>& notifiedVersion, const std::string& version);

}  // namespace UpdateFeed

}  // namespace vel
