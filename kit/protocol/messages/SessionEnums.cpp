/*
 * Turns session settings into the text a person sees or the number a caller needs, and sorts away
 * statuses into blocked or not. The switches over quality and rate have no default, so a compiler
 * that checks switches can point out an enumerator added later.
 */
#include "kit/protocol/messages/SessionEnums.hpp"

#include "kit/base/VelText.hpp"

namespace vel {

std::string label(StreamQuality quality) {
    switch (quality) {
        case StreamQuality::automatic: return VelText::translate("Automatic");
        case StreamQuality::high: return VelText::translate("High");
        case StreamQuality::balanced: return VelText::translate("Balanced");
        case StreamQuality::low: return VelText::translate("Data saver");
    }
    // Reached only by a value outside the named enumerators, such as a cast number.
    return {};
}

std::string label(FrameRate rate) {
    switch (rate) {
        case FrameRate::automatic: return VelText::translate("Automatic");
        case FrameRate::fps120: return "120 fps";
        case FrameRate::fps60: return "60 fps";
        case FrameRate::fps30: return "30 fps";
    }
    return {};
}

std::optional<int> value(FrameRate rate) {
    switch (rate) {
        case FrameRate::automatic: return std::nullopt;
        case FrameRate::fps120: return 120;
        case FrameRate::fps60: return 60;
        case FrameRate::fps30: return 30;
    }
    return std::nullopt;
}

// Off, checking and ready fall to the default, as would a status added later and not listed here.
bool isStopped(AwayStatus status) {
    switch (status) {
        case AwayStatus::routerOff: case AwayStatus::secondRouter: case AwayStatus::sharedAddress:
        case AwayStatus::firewall:
            return true;
        default:
            return false;
    }
}

}  // namespace vel
