/*
 * Assembles a fresh snapshot of the host from the described parts and the engine's facts on each
 * call. Board events registered in the constructor lead to tellStreaming, which sends describe's
 * result as JSON to the streaming phone, and an encoder change also leads to publishSummary, which
 * puts a smaller summary into the user interface's state. Both do nothing while no phone is
 * streaming.
 */
#include "host/engine/status/HostDescription.hpp"

#include "host/engine/displays/DisplayList.hpp"
#include "host/engine/displays/DisplayShaping.hpp"
#include "host/engine/reach/AwayReach.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "host/engine/streaming/StreamingSession.hpp"
#include "kit/base/VelJSON.hpp"
#include "platform/capture/AllDisplaysLayout.hpp"

#include <algorithm>

namespace vel {

namespace {

const DisplayDescriptor testPatternDisplay{1, "Test Pattern", 1440, 900, true};

}  // namespace

HostDescription::HostDescription(Services services, Described described, EngineLink& link)
        : services_(std::move(services)), described_(described), link_(link.keep()) {
    auto& board = link_->events();
    board.on<events::HostInfoChanged>([this] { tellStreaming(); });
    board.on<events::EncoderChanged>([this] {
        // Both carry the encoder's size, so a new encoder outdates the phone's description and the
        // user interface's summary together.
        tellStreaming();
        publishSummary();
    });
    // Once every part is back on the new display server, a streaming phone
    // hears what it offers.
    board.on<events::DisplayServerReady>([this] {
        if (link_->facts().streamingWithRequest()) tellStreaming();
    });
}

HostInfo HostDescription::describe(const PhoneLink& phone) const {
    const auto facts = link_->facts();
    // These names bind by position, not by name: media is Described's picture and displayList its
    // displays, so the order here must follow the order of the struct's fields.
    auto& [media, displayList, shaping, reach, machine] = described_;
    HostInfo info;
    info.hostName = services_.hostName;
    const auto streamSize = media.encoderSize();
    info.streamWidth = static_cast<std::int64_t>(streamSize.width);
    info.streamHeight = static_cast<std::int64_t>(streamSize.height);
    // A test pattern needs no screen recording and dry-run input no accessibility, so each counts
    // as granted without its check being called.
    info.screenRecordingGranted = services_.testPattern || services_.screenRecordingGranted();
    info.accessibilityGranted = services_.dryRunInput || services_.accessibilityGranted();
    info.relay = reach.advertisedRelay();
    if (services_.testPattern) {
        info.displays = std::vector{testPatternDisplay};
        info.displayID = testPatternDisplay.id;
    } else {
        const auto listed = displayList.list();
        std::vector<DisplayDescriptor> displays;
        for (const auto& d : listed) displays.push_back(d.descriptor);
        if (listed.size() >= 2) {
            std::vector<Rect> bounds;
            for (const auto& d : listed) bounds.push_back(d.bounds);
            const auto all = unionOf(bounds);
            displays.push_back({DisplayDescriptor::allDisplays, "All Displays", static_cast<std::int64_t>(all.width),
                                static_cast<std::int64_t>(all.height), false});
        }
        info.displayID = facts.shownDisplay;
        // A shared display that went away (or all displays, now only one)
        // is shown as the main one, which the capture falls back to.
        const bool shown = std::any_of(displays.begin(), displays.end(),
                                       [&](const DisplayDescriptor& d) { return d.id == info.displayID; });
        // With displays 1 (main) and 2 listed and 5 last shown, 5 is not found and the id becomes
        // 1. An unset id takes the same way. The all-displays entry is added as not main, so it is
        // never the fallback; with no main display listed the id stays unset.
        if (!shown) {
            info.displayID.reset();
            for (const auto& d : displays) {
                if (d.isMain) info.displayID = d.id;
            }
        }
        info.displays = std::move(displays);
    }
    info.publicAddress = reach.publicAddress();
    info.locked = facts.lockShownToPhone;
    info.lockScreenShown = facts.lockShownToPhone && facts.settings.lockScreenOnPhone;
    if (auto addresses = machine.macAddresses(); !addresses.empty()) info.macAddresses = std::move(addresses);
    info.lanAddress = services_.localIPv4Address();
    // What the phone decodes: the running encoder's rate, else the one asked for.
    info.fps = media.fps();
    info.away = HostInfo::awayText(reach.awayStatus());
    info.largerText = services_.testPattern ? std::nullopt : shaping.largerTextState(phone.request());
    info.apps = true;
    info.previews = !services_.testPattern;
    info.copy = true;
    info.spaces = true;
    info.status = true;
    info.phoneShape = shaping.phoneShapeState(phone.request());
    return info;
}

void HostDescription::tell(PhoneLink& phone) const {
    phone.send(MessageType::hostInfo, VelJSON::encode(describe(phone)));
}

void HostDescription::tellStreaming() const {
    if (auto* phone = link_->streaming()) tell(*phone);
}

void HostDescription::publishSummary() const {
    const auto* streaming = link_->streaming();
    if (!streaming) return;
    SessionSummary summary;
    const auto& hello = streaming->channel->peerHello();
    // The name in the phone's info wins, then the peer name once a hello has arrived, and a fixed
    // word until then.
    summary.deviceName = streaming->info ? streaming->info->deviceName : hello ? streaming->peerName : "iPhone";
    // Only a lan path gives way to the one in the phone's info; any other path, or a phone without
    // info, is reported as path() has it.
    summary.path = streaming->path() == PathKind::lan && streaming->info ? streaming->info->path : streaming->path();
    summary.streamSize = described_.picture.encoderSize();
    // The summary is captured by value, so the update needs neither this frame nor the phone when
    // it runs.
    link_->publish([summary](EngineState& shown) { shown.activeSession = summary; });
}

}  // namespace vel
