#include "host/engine/lock/MacLock.hpp"

#include "kit/base/Log.hpp"
#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

namespace vel {

void MacLock::lock(std::function<void(bool locked)> done) {
    // On this platform the host's own chord is a request to the session's
    // screen lock; the printing injector still shows the chord it stands for.
    if (dryRun_) {
        for (const auto& event : keyChord({MacKeyCode::control, MacKeyCode::command}, MacKeyCode::q)) injector_.post(event);
        if (done) done(true);
        return;
    }
    std::weak_ptr<MacLock> weak = weak_from_this();
    screenLock_->lock([weak, done = std::move(done)](bool locked, const std::string& why) {
        if (!weak.lock()) return;
        if (!locked) Log::engine("Couldn't lock this computer: " + why);
        if (done) done(locked);
    });
}

}  // namespace vel
