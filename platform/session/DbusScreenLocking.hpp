#pragma once

#include "platform/dbus/DbusBus.hpp"
#include "platform/session/ScreenLocking.hpp"

#include <memory>

namespace vel {

// The login session's screen lock through logind (system bus), with the
// desktop's screen saver (session bus) as the fallback: a lock request
// goes to the session first and to the screen saver when there is no
// session or the session does not report the lock within 3 s. A lock
// counts only once LockedHint or the screen saver's GetActive says so.
// The state follows LockedHint and the screen saver's ActiveChanged.
//
// The session is $XDG_SESSION_ID, else the session of this process, else
// the display session of this user. Lives on `queue` (the engine queue);
// the bus calls run on the buses' threads and answer there.
std::unique_ptr<ScreenLocking> makeDbusScreenLocking(std::shared_ptr<Queue> queue, std::shared_ptr<DbusBus> system,
                                                     std::shared_ptr<DbusBus> session);

}  // namespace vel
