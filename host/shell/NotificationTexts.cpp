/*
 * Turns an event to report into a finished notification: one of the header's fixed identifiers, a
 * title and a body. Each function builds its result from its arguments alone, keeps no state and
 * shows nothing itself. awayStopped is the one with cases: it picks the title itself and takes the
 * body from awayBody.
 */
#include "host/shell/NotificationTexts.hpp"

namespace vel::NotificationTexts {

namespace {

// Three causes have advice of their own. Any other status, also one added to the enum later, gets
// the text about stopped forwarding, so a new cause needs its own case here.
std::string awayBody(AwayStatus status) {
    switch (status) {
        case AwayStatus::secondRouter:
            return std::string("A second router in front of yours now blocks the way. Put one of the two in bridge mode; "
                      "Velmora checks again on its own.");
        case AwayStatus::sharedAddress:
            return std::string("Your internet provider now shares one internet address among many homes. Ask them for a "
                      "public IP address, or use a VPN such as Tailscale.");
        case AwayStatus::firewall:
            return std::string("Your router forwards Velmora, but a security feature on it (on Xfinity, xFi Advanced "
                      "Security) blocks the way in. Turn it off, or allow this computer in it.");
        default:
            return std::string("Your router stopped forwarding Velmora, which can happen after a router update or restart. "
                      "Turn UPnP back on in its settings; Velmora picks it up on its own.");
    }
}

}  // namespace

DesktopNotification updateAvailable(const std::string& version) {
    // There is no installer to restart into: the click leads to the download page.
    return {update, "Velmora Host " + version + " is available", std::string("Click to open its download page.")};
}

DesktopNotification awayStopped(AwayStatus status, const std::string& hostName) {
    // With the host name Desk, firewall gives "Your iPhone can't reach Desk from outside"; the
    // other statuses end in "away from home".
    const auto title = status == AwayStatus::firewall ? "Your iPhone can't reach " + hostName + " from outside"
                                                       : "Your iPhone can't reach " + hostName + " away from home";
    return {away, title, awayBody(status)};
}

DesktopNotification cannotControl(const std::string& phoneName) {
    // Control here means an Xorg session with XTEST; there is nothing to switch on in the settings.
    return {accessibility, std::string("Allow Velmora Host to control this computer"),
            phoneName + std::string(" is connected but can't type or click. Velmora Host needs an Xorg session.")};
}

}  // namespace vel::NotificationTexts
