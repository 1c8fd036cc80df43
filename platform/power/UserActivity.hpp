#pragma once

#include <memory>
#include <string>

namespace vel {

class DbusBus;

// Tells the desktop that someone is using the computer, as a touch of the
// mouse would: a blanked or sleeping display wakes and the idle time starts
// again. Nothing is held, so there is nothing to let go afterwards.
class UserActivity {
public:
    virtual ~UserActivity() = default;
    // Any thread; returns at once. Failures are quiet: the desktop simply
    // stays as it was.
    virtual void declare() = 0;
};

// The desktop's own: the X display's screen saver and DPMS, and the
// session's ScreenSaver service when one runs on `session`.
std::unique_ptr<UserActivity> makeUserActivity(std::shared_ptr<DbusBus> session);

}  // namespace vel
