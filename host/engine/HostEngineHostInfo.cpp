// What the host tells a phone about itself.

#include "host/engine/HostEngine.hpp"

#include "host/engine/displays/DisplayList.hpp"
#include "host/engine/displays/DisplayShaping.hpp"
#include "host/engine/lock/ScreenLockReports.hpp"
#include "host/engine/reach/AwayReach.hpp"
#include "host/engine/streaming/StreamingSession.hpp"
#include "platform/capture/AllDisplaysLayout.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/reach/Connector.hpp"

#include <algorithm>

namespace vel {

namespace {

// The sole display reported under the test pattern, flagged as the main one by its last field.
const DisplayDescriptor testPatternDisplay{1, "Test Pattern", 1440, 900, true};

}  // namespace

// Builds a snapshot from the parts as they stand at the call, with nothing cached, so a change
// reaches the phone only when this is sent again. The session supplies just its client info, for
// the text size and phone shape states.
HostInfo HostEngine::hostInfo(const HostSession& session) {
    HostInfo info;
    info.hostName = identity_.hostName;
    auto& media = parts_.get<StreamingSession>();
    auto& shaping = parts_.get<DisplayShaping>();
    const auto streamSize = media.encoderSize();
    info.streamWidth = static_cast<std::int64_t>(streamSize.width);
    info.streamHeight = static_cast<std::int64_t>(streamSize.height);
    // A test pattern needs no screen and a dry run moves nothing, so each counts as granted
    // without asking the system.
    info.screenRecordingGranted = config_.testPattern || services_.screenRecordingGranted();
    info.accessibilityGranted = config_.dryRunInput || services_.accessibilityGranted();
    auto& reach = parts_.get<AwayReach>();
    info.relay = reach.advertisedRelay();
    if (config_.testPattern) {
        info.displays = std::vector{testPatternDisplay};
        info.displayID = testPatternDisplay.id;
    } else {
        const auto listed = parts_.get<DisplayList>().list();
        std::vector<DisplayDescriptor> displays;
        for (const auto& d : listed) displays.push_back(d.descriptor);
        // The combined entry exists only from two displays up. With one listed, a phone still set
        // to all displays finds no match below and is shown the main display's ID instead.
        if (listed.size() >= 2) {
            std::vector<Rect> bounds;
            for (const auto& d : listed) bounds.push_back(d.bounds);
            const auto all = unionOf(bounds);
            displays.push_back({DisplayDescriptor::allDisplays, "All Displays", static_cast<std::int64_t>(all.width),
                                static_cast<std::int64_t>(all.height), false});
        }
        info.displayID = media.displayID();
        // A shared display that went away (or all displays, now only one)
        // is shown as the main one, which the capture falls back to.
        const bool shown = std::any_of(displays.begin(), displays.end(),
                                       [&](const DisplayDescriptor& d) { return d.id == info.displayID; });
        // The ID is cleared first, so when no listed display is main, or the list is empty, the
        // phone gets no ID rather than a stale one.
        if (!shown) {
            info.displayID.reset();
            for (const auto& d : displays) {
                if (d.isMain) info.displayID = d.id;
            }
        }
        // Moved only now, because the lookup and the fallback above still read the list.
        info.displays = std::move(displays);
    }
    info.publicAddress = reach.publicAddress();
    const bool locked = parts_.get<ScreenLockReports>().lockReportedToPhone();
    info.locked = locked;
    // True only while the lock is also reported, so the setting alone never announces a lock
    // screen.
    info.lockScreenShown = locked && engineSettings_.lockScreenOnPhone;
    // An empty list leaves the field unset.
    if (auto addresses = machine_->macAddresses(); !addresses.empty()) info.macAddresses = std::move(addresses);
    info.lanAddress = services_.localIPv4Address();
    // What the phone decodes: the running encoder's rate, else the one asked for.
    info.fps = media.fps();
    info.away = HostInfo::awayText(reach.awayStatus());
    info.largerText = config_.testPattern ? std::nullopt : shaping.largerTextState(session.info);
    info.apps = true;
    info.previews = !config_.testPattern;
    info.copy = true;
    info.spaces = true;
    info.status = true;
    info.phoneShape = shaping.phoneShapeState(session.info);
    return info;
}

void HostEngine::sendHostInfo(HostSession& session) {
    session.channel->sendOnQueue(MessageType::hostInfo, VelJSON::encode(hostInfo(session)));
}

}  // namespace vel
