/*
 * Turns an away status and the remembered flag into a notification action and the flag's new
 * value.
 */
#include "host/engine/reach/AwayNotifications.hpp"

namespace vel {

AwayNotice AwayNotice::decide(AwayStatus status, bool awayWorked) {
    switch (status) {
        case AwayStatus::off: return {Action::remove, false};
        case AwayStatus::ready: return {Action::remove, true};
        case AwayStatus::checking: return {};
        case AwayStatus::routerOff:
        case AwayStatus::secondRouter:
        case AwayStatus::sharedAddress:
            if (!awayWorked) return {};
            // Clearing the flag keeps the next such status silent until ready sets it again.
            return {Action::post, false};
        case AwayStatus::firewall: return {Action::post, false};
    }
    return {};
}

}  // namespace vel
