/*
 * Passes the phone's settings on to the media, the display shaping and the pointer placement.
 * start() begins the picture from the first request; update() compares each new request with the
 * previous one and takes the lightest step that suffices: a new start, a reconfiguration or just a
 * bitrate.
 */
#include "host/engine/streaming/VideoPart.hpp"

#include "host/engine/session/HostEvents.hpp"

namespace vel {

// Needs facts.request to be set. The phone goes in first because startPointer() relies on it, and
// a reshaped display makes the start wait for it to settle.
void VideoPart::start(const std::shared_ptr<PhoneLink>& phone, const SessionFacts& facts) {
    media_.start(phone);
    media_.startMedia(*facts.request, facts.reshapedForPhone, 0);
    media_.startPointer();
}

void VideoPart::update(const SessionFacts& facts, const std::optional<ClientInfo>& previous) {
    // Media not running yet: the stored request is what it starts with.
    if (!facts.pictureRunning || !facts.request) return;
    const auto& info = *facts.request;

    bool reshaped = false;
    if (!previous || previous->largerText != info.largerText || previous->displayID != info.displayID ||
        previous->phoneShape != info.phoneShape) {
        // The shape settings are applied as a whole; a changed viewport alone matters only in
        // phone shape.
        reshaped = shaping_.apply(info);
    } else if (info.phoneShape == true && previous->phoneShape == true &&
               (previous->viewportWidth != info.viewportWidth || previous->viewportHeight != info.viewportHeight)) {
        shaping_.viewportChanged();
    }

    const auto shared = media_.displayToShare(info);
    const auto current = media_.displayID();
    if (shared != current || reshaped) {
        if (shared != current) {
            link_->logLimited(
                "switching to display",
                "switching to display " + (info.displayID ? std::to_string(*info.displayID) : std::string("main")));
            placement_.place(shared, current);
        }
        // Passing reshaped as restart forces a full start even when the display is the same.
        media_.startMedia(info, reshaped, 0);
        // The phone is shown another display, or a reshaped one.
        link_->events().announce<events::HostInfoChanged>();
        link_->events().announce<events::DisplaySwitched>();
        return;
    }

    if (!previous || previous->viewportWidth != info.viewportWidth || previous->viewportHeight != info.viewportHeight ||
        previous->quality != info.quality || previous->lowPower != info.lowPower ||
        previous->frameRate != info.frameRate || previous->localPointer != info.localPointer ||
        previous->zoom != info.zoom) {
        media_.reconfigureMedia(info);
    }
    // Set without comparing, so it also covers changes that the list above leaves out.
    media_.setBitrate(info);
}

}  // namespace vel
