/*
 * Keeps the computer or its display awake by combining independent parts: logind inhibitors,
 * cookie inhibitions from session services and an X11 screen saver suspension. The factory picks
 * the parts for the requested kind, and set() posts each bus part to its bus's thread, where
 * apply() takes or gives back the hold and remembers the outcome. The suspension is switched
 * directly on the calling thread. An atomic flag per part carries the result back, so isHeld() can
 * answer without visiting the bus threads.
 */
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "platform/dbus/DbusBus.hpp"
#include "platform/power/PowerAssertion.hpp"
#include "platform/power/X11ScreenSaverSuspend.hpp"

#include <atomic>
#include <mutex>
#include <vector>

namespace vel {

namespace {

constexpr const char* appName = "Velmora Host";

// One part of a hold, living on its bus thread.
class BusHold {
public:
    // An optional part may find its service missing without a log line; a part that is not
    // optional reports that once.
    BusHold(std::shared_ptr<DbusBus> bus, std::string reason, bool optional)
        : bus_(std::move(bus)), reason_(std::move(reason)), optional_(optional) {}
    virtual ~BusHold() = default;

    // Bus thread.
    void apply(bool on) {
        VEL_ON_QUEUE(bus_->thread());
        // Both branches compare with held_, so repeating a state does nothing. After a failed take
        // held_ is still false, so the next apply(true) tries again.
        if (on && !held_) {
            std::optional<DbusError> failure;
            held_ = take(failure);
            // A missing bus has said so once already.
            const bool quiet = failure && (failure->name() == DbusError::notAvailable ||
                                           (optional_ && failure->isMissingService()));
            // One line covers a run of failures: three failing attempts in a row log once, and a
            // success clears toldFailure_ so that a later failure is told again.
            if (!held_ && failure && !quiet && !toldFailure_) {
                toldFailure_ = true;
                Log::engine("Couldn't hold " + what() + " (" + failure->description() + ")");
            }
            if (held_) toldFailure_ = false;
        } else if (!on && held_) {
            give();
            held_ = false;
        }
        // held_ is touched on the bus thread alone; this copy is what other threads may read.
        heldFlag = held_;
    }
    DbusBus& bus() { return *bus_; }
    std::atomic<bool> heldFlag{false};

protected:
    virtual bool take(std::optional<DbusError>& failure) = 0;
    virtual void give() = 0;
    virtual std::string what() const = 0;

    std::shared_ptr<DbusBus> bus_;
    std::string reason_;

private:
    bool optional_;
    bool held_ = false;
    bool toldFailure_ = false;
};

// A logind inhibitor: held while its descriptor is open.
class LogindInhibitor final : public BusHold {
public:
    LogindInhibitor(std::shared_ptr<DbusBus> bus, std::string reason, std::string kinds)
        : BusHold(std::move(bus), std::move(reason), false), kinds_(std::move(kinds)) {}

private:
    bool take(std::optional<DbusError>& failure) override {
        // Block mode forbids the operations named in kinds_ outright, where logind's delay mode
        // would merely postpone them for a short time. Several kinds are joined with colons, as in
        // "sleep:handle-lid-switch".
        auto result = bus_->callNow<std::shared_ptr<UniqueFd>>(
            {"org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit"},
            {kinds_, std::string(appName), reason_, std::string("block")},
            [](DbusMessage& m) { return std::make_shared<UniqueFd>(m.readFd()); });
        if (!result.ok()) {
            failure = result.error;
            return false;
        }
        fd_ = std::move(*result.value);
        return true;
    }
    // Dropping the last owner closes the descriptor, which ends the inhibitor without another bus
    // call.
    void give() override { fd_.reset(); }
    std::string what() const override { return "the logind \"" + kinds_ + "\" inhibitor"; }

    std::string kinds_;
    std::shared_ptr<UniqueFd> fd_;
};

// A cookie-based inhibition (the screen saver, GNOME's session manager).
class CookieInhibitor final : public BusHold {
public:
    struct Service {
        std::string destination, path, interface, uninhibit;
        bool gnome;  // Inhibit(app, toplevel, reason, flags) rather than Inhibit(app, reason)
    };
    CookieInhibitor(std::shared_ptr<DbusBus> bus, std::string reason, Service service)
        : BusHold(std::move(bus), std::move(reason), true), service_(std::move(service)) {}

private:
    bool take(std::optional<DbusError>& failure) override {
        // The order must match the service's signature: GNOME gets app, 0, reason, 4, the other
        // form just app, reason. The zero means no toplevel window.
        std::vector<DbusBus::Arg> args{std::string(appName)};
        if (service_.gnome) args.emplace_back(std::uint32_t{0});
        args.emplace_back(reason_);
        // GNOME's flag 4: no suspending while held.
        if (service_.gnome) args.emplace_back(std::uint32_t{4});
        auto result = bus_->callNow<std::uint32_t>({service_.destination, service_.path, service_.interface, "Inhibit"},
                                                   args, DbusBus::oneUint32);
        if (!result.ok()) {
            failure = result.error;
            return false;
        }
        // The service knows this inhibition by its cookie, so give() has to send back the same
        // value.
        cookie_ = *result.value;
        return true;
    }
    void give() override {
        bus_->callNow<bool>({service_.destination, service_.path, service_.interface, service_.uninhibit}, {cookie_},
                            DbusBus::nothing);
    }
    std::string what() const override { return service_.destination + "'s inhibition"; }

    Service service_;
    std::uint32_t cookie_ = 0;
};

class SessionPowerAssertion final : public PowerAssertion {
public:
    SessionPowerAssertion(std::vector<std::shared_ptr<BusHold>> holds, std::unique_ptr<X11ScreenSaverSuspend> suspend)
        : holds_(std::move(holds)), suspend_(std::move(suspend)) {}
    // The posted release captures the hold itself, so each part outlives this object until its bus
    // thread has run apply(false).
    ~SessionPowerAssertion() override { set(false); }

    void set(bool on) override {
        for (const auto& hold : holds_) {
            // Each part is taken on its bus's thread, so nothing here waits.
            hold->bus().run([hold, on] { hold->apply(on); });
        }
        if (suspend_) suspend_->set(on);
    }
    bool isHeld() const override {
        // One held part is enough. Just after set(true) this may still be false, since the bus
        // threads may not have run yet.
        for (const auto& hold : holds_) {
            if (hold->heldFlag) return true;
        }
        return suspend_ && suspend_->isSuspended();
    }

private:
    std::vector<std::shared_ptr<BusHold>> holds_;
    std::unique_ptr<X11ScreenSaverSuspend> suspend_;
};

}  // namespace

std::unique_ptr<PowerAssertion> makeSessionPowerAssertion(PowerAssertion::Kind kind, const std::string& reason,
                                                          std::shared_ptr<DbusBus> system,
                                                          std::shared_ptr<DbusBus> session) {
    std::vector<std::shared_ptr<BusHold>> holds;
    std::unique_ptr<X11ScreenSaverSuspend> suspend;
    switch (kind) {
        case PowerAssertion::Kind::preventIdleSystemSleep:
            // Two parts on different buses: where one service is absent the other can still hold,
            // and isHeld() is true for either.
            holds.push_back(std::make_shared<LogindInhibitor>(system, reason, "idle"));
            holds.push_back(std::make_shared<CookieInhibitor>(
                session, reason,
                CookieInhibitor::Service{"org.gnome.SessionManager", "/org/gnome/SessionManager",
                                         "org.gnome.SessionManager", "Uninhibit", true}));
            break;
        case PowerAssertion::Kind::preventIdleDisplaySleep:
            // This service spells its release method UnInhibit, unlike GNOME's Uninhibit, and
            // D-Bus member names are case-sensitive.
            holds.push_back(std::make_shared<CookieInhibitor>(
                session, reason,
                CookieInhibitor::Service{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                         "org.freedesktop.ScreenSaver", "UnInhibit", false}));
            suspend = std::make_unique<X11ScreenSaverSuspend>();
            break;
        case PowerAssertion::Kind::preventSystemSleep:
            holds.push_back(std::make_shared<LogindInhibitor>(system, reason, "sleep:handle-lid-switch"));
            break;
    }
    return std::make_unique<SessionPowerAssertion>(std::move(holds), std::move(suspend));
}

}  // namespace vel
