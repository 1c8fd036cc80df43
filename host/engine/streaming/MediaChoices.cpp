/*
 * Works out display, frame rate, picture size and bit rate from the phone's request and the known
 * displays. displayToShare() comes first: frameRate() uses it to find the slowest refresh rate
 * involved, and streamSize() to allow more pixels when all displays are shown. bitrate() takes the
 * final size and rate from its caller. Nothing here changes state, so the calls may come in any
 * order.
 */
#include "host/engine/streaming/MediaChoices.hpp"

#include <algorithm>
#include <cmath>

namespace vel {

namespace {

constexpr std::int64_t defaultRate = 60;

}  // namespace

// An id that is no longer listed falls back to none, and so does a wish for all displays when
// there are fewer than two.
std::optional<std::uint32_t> MediaChoices::displayToShare(const ClientInfo& info) const {
    if (testPattern || !info.displayID) return std::nullopt;
    if (*info.displayID == DisplayDescriptor::allDisplays) {
        if (displays.size() >= 2) return DisplayDescriptor::allDisplays;
        return std::nullopt;
    }
    const auto listed = std::any_of(displays.begin(), displays.end(),
                                    [&](const ListedDisplay& d) { return d.descriptor.id == *info.displayID; });
    return listed ? info.displayID : std::nullopt;
}

std::int64_t MediaChoices::lowestRefreshRate(std::optional<std::uint32_t> display) const {
    if (testPattern) return defaultRate;
    std::vector<const ListedDisplay*> considered;
    for (const auto& d : displays) {
        // All displays, the one named, or without a name the main one.
        const bool wanted = display == DisplayDescriptor::allDisplays ? true
                            : display                                 ? d.descriptor.id == *display
                                                                      : d.descriptor.isMain;
        if (wanted) considered.push_back(&d);
    }
    if (considered.empty()) return defaultRate;
    std::int64_t lowest = INT64_MAX;
    for (const auto* d : considered) {
        // A display that names no rate is taken as an ordinary 60 Hz one.
        auto rate = std::isfinite(d->refreshRate) ? static_cast<std::int64_t>(std::round(d->refreshRate)) : 0;
        // 59.94 has been rounded to 60 by now; a rate that is not finite or rounds to 0 ends up
        // here.
        if (rate == 0) rate = defaultRate;
        lowest = std::min(lowest, rate);
    }
    return lowest;
}

std::int64_t MediaChoices::frameRate(const ClientInfo& info) const {
    const std::int64_t cap = info.maxFPS.value_or(defaultRate);
    auto display = displayToShare(info);
    if (!display) display = currentDisplay;
    // The slower of display and phone decides: a 144 Hz display and a phone limit of 120 give 120.
    const std::int64_t c = std::min(lowestRefreshRate(display), cap);
    switch (info.frameRate.value_or(FrameRate::automatic)) {
        // An explicit choice is an upper bound with a floor of 30, so a 50 Hz display gives 50
        // here and a 24 Hz one gives 30.
        case FrameRate::fps120: return std::min<std::int64_t>(std::max<std::int64_t>(c, 30), 120);
        case FrameRate::fps60: return std::min<std::int64_t>(std::max<std::int64_t>(c, 30), 60);
        case FrameRate::fps30: return 30;
        case FrameRate::automatic: break;
    }
    if (info.quality == StreamQuality::low || info.lowPower == true) return 30;
    if (info.path != PathKind::lan || info.quality == StreamQuality::balanced) return 60;
    // Automatic knows no steps in between: 100 gives 60, and so does 50.
    return c >= 120 ? 120 : 60;
}

Size MediaChoices::streamSize(const ClientInfo& info) const {
    double longSide = 0;
    switch (info.quality) {
        case StreamQuality::high: longSide = 2560; break;
        case StreamQuality::balanced: longSide = 1920; break;
        case StreamQuality::low: longSide = 1280; break;
        case StreamQuality::automatic: longSide = info.path == PathKind::lan ? 2560 : 1600; break;
    }
    if (displayToShare(info) == DisplayDescriptor::allDisplays) longSide *= 1.5;
    const auto vw = static_cast<double>(info.viewportWidth);
    const auto vh = static_cast<double>(info.viewportHeight);
    double limit = 1;
    if (info.zoom && *info.zoom > 1) {
        const double z = std::min(*info.zoom, 4.0);
        limit = z;
        const double cap = info.path == PathKind::lan ? 4096 : 2560;
        // On the LAN a zoom of 2 turns 2560 into 5120, capped to 4096. The outer max keeps a base
        // already above the cap, such as 3840 for all displays against 2560 elsewhere.
        longSide = std::max(longSide, std::min(longSide * z, cap));
    }
    const double longer = vw > vh ? vw : vh;
    // A viewport without a usable side must not be divided by. Otherwise 1170 × 2532 with a long
    // side of 2560 gives 1.01, which the limit cuts to 1; at zoom 2 on the LAN it is 4096 / 2532,
    // about 1.62, below the limit of 2.
    double s = static_cast<std::int64_t>(longer) <= 1 ? longSide : longSide / longer;
    s = std::min(s, limit);
    return {vw * s, vh * s};
}

std::int64_t MediaChoices::bitrate(const ClientInfo& info, double width, double height, std::int64_t targetFPS) {
    double factor = 0;
    switch (info.quality) {
        case StreamQuality::high: factor = 5; break;
        case StreamQuality::balanced: factor = 3; break;
        case StreamQuality::low: factor = 1.4; break;
        case StreamQuality::automatic: factor = info.path == PathKind::lan ? 4 : 2; break;
    }
    double b = width * height * factor;
    const double r = static_cast<double>(targetFPS) / 60;
    // Steps rather than a proportion: 1920 × 1080 at factor 4 is 8,294,400 for 60 fps, 12,441,600
    // for 120 and 5,806,080 for 30.
    if (r > 1) b *= 1.5;
    if (r < 1) b *= 0.7;
    constexpr double floor = 1'500'000;
    // Written as a negation so that NaN also takes the floor instead of reaching the integer cast.
    if (!(b > floor)) return static_cast<std::int64_t>(floor);
    const double cap = info.path == PathKind::lan ? 30'000'000 : 8'000'000;
    return static_cast<std::int64_t>(std::min(b, cap));
}

std::int64_t MediaChoices::videoBytesInFlightLimit(PathKind sessionPath, const std::optional<ClientInfo>& info) {
    // Both the session and the request, where there is one, must say LAN to get the larger limit.
    const bool home = sessionPath == PathKind::lan && (!info || info->path == PathKind::lan);
    return home ? 2'000'000 : 700'000;
}

}  // namespace vel
