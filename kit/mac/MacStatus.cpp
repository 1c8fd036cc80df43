/*
 * Converts the Mac's status report to JSON and back, and derives two answers from it: whether the
 * machine is a laptop and how full its volume is. Each toJSON is paired with a fromJSON that uses
 * the same key strings, so a key added or renamed on one side must change on the other. The
 * battery and the playing item have pairs of their own, and the whole report names them under a
 * single key each. The derived answers are worked out from the fields on each call and are not
 * part of the JSON.
 */
#include "kit/mac/MacStatus.hpp"

#include <algorithm>
#include <cmath>

namespace vel {

bool MacStatus::isLaptop() const {
    // The battery outranks the model: a report with a battery and the model "Macmini9,1" still
    // says laptop.
    if (battery) return true;
    if (model) return isLaptopModel(*model);
    return true;
}

// Only the start of the string counts, and case matters: "MacBookPro18,3" passes, "Macmini9,1" and
// "macbook" do not.
bool MacStatus::isLaptopModel(const std::string& model) { return model.starts_with("MacBook"); }

std::optional<double> MacStatus::storageUsed() const {
    // A total of zero or less stops here, so the division below has a positive divisor.
    if (!storageFree || !storageTotal || *storageTotal <= 0) return std::nullopt;
    const double used = 1.0 - static_cast<double>(*storageFree) / static_cast<double>(*storageTotal);
    // With 250 free of 1000 the result is 0.75. Figures that disagree stay in range: 1200 free of
    // 1000 gives -0.2, which becomes 0, and a negative free figure would pass 1 and becomes 1.
    return std::isnan(used) ? 0.0 : std::clamp(used, 0.0, 1.0);
}

Json MacStatus::Battery::toJSON() const {
    return JsonObjectWriter()
        .set("level", level)
        .set("charging", charging)
        .set("pluggedIn", pluggedIn)
        .set("minutesLeft", minutesLeft)
        .take();
}

MacStatus::Battery MacStatus::Battery::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    // Designated initializers must follow the order in which the struct declares its members, so
    // moving a member there means moving its line here.
    return {
        .level = r.required<std::int64_t>("level"),
        .charging = r.required<bool>("charging"),
        .pluggedIn = r.required<bool>("pluggedIn"),
        .minutesLeft = r.optional<std::int64_t>("minutesLeft"),
    };
}

Json MacStatus::NowPlaying::toJSON() const {
    return JsonObjectWriter()
        .set("appID", appID)
        .set("appName", appName)
        .set("title", title)
        .set("artist", artist)
        .set("album", album)
        .set("playing", playing)
        .set("artwork", artwork)
        .take();
}

MacStatus::NowPlaying MacStatus::NowPlaying::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    // Only artist, album and artwork are read as optional, matching the std::optional members; an
    // item has to name its application, title and playing state.
    return {
        .appID = r.required<std::string>("appID"),
        .appName = r.required<std::string>("appName"),
        .title = r.required<std::string>("title"),
        .artist = r.optional<std::string>("artist"),
        .album = r.optional<std::string>("album"),
        .playing = r.required<bool>("playing"),
        .artwork = r.optional<Bytes>("artwork"),
    };
}

Json MacStatus::toJSON() const {
    return JsonObjectWriter()
        .set("hostName", hostName)
        .set("model", model)
        .set("battery", battery)
        .set("storageFree", storageFree)
        .set("storageTotal", storageTotal)
        .set("cpu", cpu)
        .set("memory", memory)
        .set("locked", locked)
        .set("keepAwake", keepAwake)
        .set("displayAsleep", displayAsleep)
        .set("frontApp", frontApp)
        .set("nowPlaying", nowPlaying)
        .set("clipboard", clipboard)
        .set("spaces", spaces)
        .set("icons", icons)
        .set("picture", picture)
        .take();
}

MacStatus MacStatus::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    // The host name, locked and keepAwake are the required keys. A new field read as optional lets
    // reports from a sender that does not know it still be read.
    return {
        .hostName = r.required<std::string>("hostName"),
        .model = r.optional<std::string>("model"),
        .battery = r.optional<Battery>("battery"),
        .storageFree = r.optional<std::int64_t>("storageFree"),
        .storageTotal = r.optional<std::int64_t>("storageTotal"),
        .cpu = r.optional<double>("cpu"),
        .memory = r.optional<double>("memory"),
        .locked = r.required<bool>("locked"),
        .keepAwake = r.required<bool>("keepAwake"),
        .displayAsleep = r.optional<bool>("displayAsleep"),
        .frontApp = r.optional<FrontAppInfo>("frontApp"),
        .nowPlaying = r.optional<NowPlaying>("nowPlaying"),
        .clipboard = r.optional<std::string>("clipboard"),
        .spaces = r.optional<MacSpaces>("spaces"),
        .icons = r.optional<std::map<std::string, Bytes>>("icons"),
        .picture = r.optional<Bytes>("picture"),
    };
}

}  // namespace vel
