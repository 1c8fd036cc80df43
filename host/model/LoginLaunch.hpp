#pragma once

#include "platform/system/LoginItem.hpp"

namespace vel {

// Whether this launch came from logging in: the autostart entry's flag, or
// an enabled login item shortly after the session began (a desktop that
// starts it without the flag). Asks logind only when the flag is missing
// and the login item is on; blocks for at most 1 s. Main thread, at launch.
bool launchedAtLogin(bool loginFlag, const LoginItem& loginItem);

}  // namespace vel
