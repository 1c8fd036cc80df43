/*
 * Puts three kinds of notification on one DesktopNotifications and leads clicks back to the
 * application. The two views pass post and remove on to their owner's notifier, with texts and
 * identifiers from NotificationTexts. A click returns as an identifier, which clicked() matches to
 * one of the functions given through setClicks().
 */
#include "host/shell/UserNotifications.hpp"

#include "host/shell/NotificationTexts.hpp"

namespace vel {

namespace {

// Shares ownership of its UserNotifications, so whoever holds the view also keeps the notifier
// behind owner_->desktop() alive.
class AwayView final : public AwayNotifications {
public:
    explicit AwayView(std::shared_ptr<UserNotifications> owner) : owner_(std::move(owner)) {}
    void post(AwayStatus status, const std::string& hostName) override {
        owner_->desktop().post(NotificationTexts::awayStopped(status, hostName));
    }
    void remove() override { owner_->desktop().remove(NotificationTexts::away); }

private:
    std::shared_ptr<UserNotifications> owner_;
};

class AccessibilityView final : public AccessibilityNotifications {
public:
    explicit AccessibilityView(std::shared_ptr<UserNotifications> owner) : owner_(std::move(owner)) {}
    void post(const std::string& phoneName) override {
        owner_->desktop().post(NotificationTexts::cannotControl(phoneName));
    }
    void remove() override { owner_->desktop().remove(NotificationTexts::accessibility); }

private:
    std::shared_ptr<UserNotifications> owner_;
};

}  // namespace

// Goes through make_shared because away() and accessibility() call shared_from_this(), which
// throws std::bad_weak_ptr on an object that no shared_ptr owns.
std::shared_ptr<UserNotifications> UserNotifications::open(std::shared_ptr<Queue> main) {
    return std::make_shared<UserNotifications>(DbusBus::open(DbusBus::Kind::session), std::move(main));
}

UserNotifications::UserNotifications(std::shared_ptr<DbusBus> bus, std::shared_ptr<Queue> main) {
    // Clicks come back on the main queue; the owner outlives its notifier.
    desktop_ = std::make_unique<DesktopNotifications>(std::move(bus), std::move(main),
                                                      [this](const std::string& identifier) { clicked(identifier); });
}

void UserNotifications::postUpdate(const std::string& version, std::function<void(bool)> done) {
    desktop_->post(NotificationTexts::updateAvailable(version), std::move(done));
}

void UserNotifications::removeUpdate() { desktop_->remove(NotificationTexts::update); }

std::shared_ptr<AwayNotifications> UserNotifications::away() {
    return std::make_shared<AwayView>(shared_from_this());
}

std::shared_ptr<AccessibilityNotifications> UserNotifications::accessibility() {
    return std::make_shared<AccessibilityView>(shared_from_this());
}

// Compares against the same identifiers that the remove calls use; whatever is neither away nor
// accessibility runs the update click.
void UserNotifications::clicked(const std::string& identifier) {
    const auto& run = identifier == NotificationTexts::away            ? clicks_.away
                      : identifier == NotificationTexts::accessibility ? clicks_.accessibility
                                                                       : clicks_.update;
    // An unset std::function would throw when called, so a click before setClicks() has to stop
    // here.
    if (run) run();
}

}  // namespace vel
