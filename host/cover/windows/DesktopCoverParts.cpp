#include "host/cover/windows/DesktopCoverParts.hpp"

#include "host/cover/windows/CoverWindows.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/MacKeyCode.hpp"
#include "platform/input/DryRunInjector.hpp"
#include "platform/session/DbusScreenLocking.hpp"

namespace vel {

namespace {

// Locks through the session's screen lock on connections of its own, so a
// hung engine queue or bus user cannot hold it up.
std::function<void()> emergencyLock(bool dryRunInput) {
    if (dryRunInput) {
        auto injector = std::make_shared<DryRunInjector>();
        return [injector] {
            for (const auto& event : keyChord({MacKeyCode::control, MacKeyCode::command}, MacKeyCode::q)) {
                injector->post(event);
            }
        };
    }
    auto queue = std::make_shared<SerialQueue>("velmora.cover.lock");
    std::shared_ptr<ScreenLocking> locking;
    queue->sync([&] {
        locking = makeDbusScreenLocking(queue, DbusBus::open(DbusBus::Kind::system), DbusBus::open(DbusBus::Kind::session));
    });
    return [queue, locking] {
        queue->async([locking] { locking->lock([](bool, const std::string&) {}); });
    };
}

}  // namespace

std::function<CoverController::Parts()> makeDesktopCoverParts(std::shared_ptr<Queue> main, bool dryRunInput,
                                                              std::optional<std::string> display) {
    // Qt objects end on the thread that made them.
    std::shared_ptr<CoverDisplay> windows(new CoverWindows(display), [main](CoverDisplay* cover) {
        if (main->isCurrent()) {
            delete cover;
        } else {
            main->async([cover] { delete cover; });
        }
    });
    return [windows, dryRunInput, display] {
        return CoverController::Parts{windows, makeX11LocalInputWatch(display), emergencyLock(dryRunInput)};
    };
}

}  // namespace vel
