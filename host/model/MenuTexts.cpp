/*
 * Builds the wording and small verdicts that the tray's windows show, from the values passed in
 * alone. The name a phone sends goes through peerText before it enters the pairing title.
 * effectiveRelayAddress supplies the address that awayStopped later reads from the snapshot. The
 * functions that switch over a status return an empty string for a value no case handles.
 */
#include "host/model/MenuTexts.hpp"

#include "kit/base/Graphemes.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/protocol/VelProtocol.hpp"
#include "kit/protocol/messages/RelayEndpoint.hpp"

#include <array>

namespace vel::MenuTexts {

namespace {

// Counted in graphemes, so an emoji built from several code points uses up one.
constexpr std::size_t peerTextLimit = 64;

// C0 and C1 controls, DEL, and the bidirectional and invisible formatting
// characters that could make a name read as something else.
bool hidden(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    // U+200D is not listed, so emoji joined from several characters stay whole.
    if (c == 0x061C || c == 0x200B || c == 0x200E || c == 0x200F || c == 0xFEFF) return true;
    if (c >= 0x202A && c <= 0x202E) return true;
    if (c >= 0x2060 && c <= 0x2069) return true;
    return false;
}

}  // namespace

std::string groupedCode(std::string_view code) {
    // Size and cut count bytes: "123456" becomes "123 456", while a code of five or seven bytes
    // passes unchanged.
    if (code.size() != 6) return std::string(code);
    return std::string(code.substr(0, 3)) + " " + std::string(code.substr(3));
}

std::string peerText(std::string_view text) {
    // Broken UTF-8 is repaired first, so the loop can step through whole characters and never
    // copies half of one.
    const std::string valid = decodeUTF8Lossy(text);
    std::string visible;
    for (std::size_t offset = 0; offset < valid.size();) {
        const auto decoded = decodeUTF8At(valid, offset);
        if (!decoded) break;  // cannot happen after the lossy decode
        if (!hidden(decoded->value)) visible.append(valid, offset, decoded->length);
        offset += decoded->length;
    }
    // Cut after filtering, so dropped characters don't count towards the limit.
    return graphemePrefix(visible, peerTextLimit);
}

std::string effectiveRelayAddress(std::string_view relayAddress) {
    const std::string_view address = trimWhitespaceAndNewlines(relayAddress);
    // An address of only spaces or line breaks counts as not set and gives the default relay.
    return address.empty() ? std::string(VelProtocol::defaultRelay) : std::string(address);
}

bool awayStopped(const EngineSnapshot& state) {
    if (!state.reachAnywhere) return false;
    const auto kind = state.portStatus.kind;
    // Off, working and mapped are no stop: only a final obstacle at the router counts.
    if (kind != PortMapperStatus::Kind::blocked && kind != PortMapperStatus::Kind::failed) return false;
    // Having remote access on is not enough: the address must also parse, or no relay could take
    // over. The relay need not be online yet.
    const bool relayUsable = state.remoteAccess && RelayEndpoint::parse(state.effectiveRelayAddress).has_value();
    return !relayUsable;
}

StatusDot statusDot(const EngineSnapshot& state) {
    // A session outranks the relay, so a phone connected while the relay is online shows green,
    // not blue.
    if (state.activeSession) return StatusDot::green;
    if (state.relayStatus.kind() == RelayHostAgent::Status::Case::online) return StatusDot::blue;
    return StatusDot::gray;
}

std::string portStatusText(const PortMapperStatus& status) {
    using Kind = PortMapperStatus::Kind;
    switch (status.kind) {
    case Kind::mapped:
        return "On: your router forwards Velmora (" + status.method +
               "). Your iPhone can connect from anywhere. Only paired iPhones can get in; pairing still needs the "
               "same Wi-Fi.";
    case Kind::blocked:
        // There is no default: a blocker without its own text leaves this switch and returns
        // empty, instead of running on into the failed case.
        switch (status.blocker) {
        case PortMapping::Blocker::secondRouter:
            return "Your router forwards Velmora, but there's a second router in front of it (often your internet "
                   "provider's box), so your iPhone still can't reach this computer from outside. Put one of the two in "
                   "bridge mode; Velmora checks again on its own.";
        case PortMapping::Blocker::sharedAddress:
            return "Your internet provider shares one internet address among many homes, so no router setting can "
                   "let your iPhone reach this computer from outside. Ask your provider for a public IP address, or use a "
                   "VPN such as Tailscale.";
        case PortMapping::Blocker::firewall:
            return "Your router says it forwards Velmora, but something still blocks it from the internet, usually a "
                   "security feature on the router (on Xfinity, xFi Advanced Security). Turn it off, or allow this "
                   "computer in it; Velmora checks again on its own.";
        }
        return {};
    case Kind::failed:
        return status.reason;
    case Kind::off:
        return "Off: your iPhone connects on the same network (or through a relay).";
    case Kind::working:
        return "Asking your router to forward Velmora…";
    }
    return {};
}

std::string relayStatusText(const EngineSnapshot& state) {
    using Case = RelayHostAgent::Status::Case;
    switch (state.relayStatus.kind()) {
    case Case::stopped:
        // Stopped with remote access on is taken to mean that an address is still needed.
        return state.remoteAccess ? "Enter your relay server's address." : "Off.";
    case Case::connecting:
        return "Connecting to relay…";
    case Case::online:
        // Tests the saved address, not the effective one, which is filled in with the default
        // relay and so could not tell the user's own relay from it.
        if (!trimWhitespaceAndNewlines(state.relayAddress).empty())
            return "Online: your iPhone can reach this computer from anywhere.";
        return "Online: iPhones with Velmora Reach can reach this computer from anywhere, through Velmora's relay.";
    case Case::retrying:
        return "Relay unreachable (" + state.relayStatus.reason() + "). Retrying…";
    }
    return {};
}

std::string keepAwakeText(bool keepAwake) {
    if (keepAwake)
        return "The computer doesn't sleep on its own, so your iPhone can reach it from anywhere. The display still turns "
               "off. Uses a little more battery when the computer isn't plugged in. Closing the lid still puts it to sleep.";
    return "The computer sleeps as usual. Your iPhone can wake it from the same Wi-Fi, but not from away while it's asleep.";
}

std::string pathText(PathKind path) {
    switch (path) {
    case PathKind::lan:
        return "Same network";
    case PathKind::internet:
        return "Over the internet";
    case PathKind::relay:
        return "Through relay";
    }
    return {};
}

std::string relativeDate(Date then, Date now) {
    // The sign only picks past or future wording; the amount is worked out from the absolute span.
    const auto seconds = (now - then).count();
    const bool past = seconds >= 0;
    const auto span = past ? seconds : -seconds;
    if (span < 60) return "now";
    struct Unit {
        std::int64_t seconds;
        const char* one;
        const char* many;
        const char* previous;
        const char* next;
    };
    // Fixed lengths, largest first: a month is 30 days and a year 365, so 364 days read as "12
    // months ago". Hours and minutes have no single word for one step back or ahead, hence the
    // null pointers.
    static constexpr std::array<Unit, 6> units{{
        {365 * 86400, "year", "years", "last year", "next year"},
        {30 * 86400, "month", "months", "last month", "next month"},
        {7 * 86400, "week", "weeks", "last week", "next week"},
        {86400, "day", "days", "yesterday", "tomorrow"},
        {3600, "hour", "hours", nullptr, nullptr},
        {60, "minute", "minutes", nullptr, nullptr},
    }};
    for (const auto& unit : units) {
        // Division rounds down: 45 days give 0 years, then 1 month, hence "last month"; 20 days
        // give "2 weeks ago".
        const auto count = span / unit.seconds;
        if (count == 0) continue;
        // One hour or minute has no such word and goes on to the counted form, "1 hour ago" or "in
        // 1 hour".
        if (count == 1 && unit.previous) return past ? unit.previous : unit.next;
        const std::string amount = std::to_string(count) + " " + (count == 1 ? unit.one : unit.many);
        return past ? amount + " ago" : "in " + amount;
    }
    return "now";
}

std::string pairingAlertTitle(const PendingPairing& request) {
    // The name comes from the phone, so it is filtered before it stands between the quotes.
    return "Pair with \u201C" + peerText(request.deviceName) + "\u201D?";
}

std::string pairingAlertDetail(const PendingPairing& request) {
    return "Only approve if your iPhone shows the same code:\n\n" + groupedCode(request.code) +
           "\n\nOnce paired, it can see this computer's screen and control it.";
}

}  // namespace vel::MenuTexts
