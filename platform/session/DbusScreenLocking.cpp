/*
 * Locks the screen and follows its locked state through two D-Bus services, logind and the screen
 * saver. Both locking and watching first wait for the login session lookup, which runs once and
 * whose result is shared. A lock request is followed by polling until either service reports
 * locked, and falls back from the session to the screen saver. The shared State lives on one
 * queue: bus answers and signals are carried there before they touch it, through weak references,
 * so work that arrives after the owner has gone does nothing.
 */
#include "platform/session/DbusScreenLocking.hpp"

#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace vel {

namespace {

constexpr const char* logind = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
constexpr const char* screenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* screenSaverPath = "/org/freedesktop/ScreenSaver";

// Both in seconds. With quick answers a wait makes about 13 reads, at 0, 0.25, 0.5 and so on up to
// 3; slow answers make it fewer, since the pause starts after a read has finished.
constexpr double confirmWithin = 3;
constexpr double confirmPoll = 0.25;

using Method = DbusBus::Method;

class DbusScreenLocking final : public ScreenLocking {
public:
    DbusScreenLocking(std::shared_ptr<Queue> queue, std::shared_ptr<DbusBus> system, std::shared_ptr<DbusBus> session)
        : state_(std::make_shared<State>(std::move(queue), std::move(system), std::move(session))) {
        // Static steps that are handed a State& need a shared_ptr to pass on, so the state keeps a
        // weak reference to itself. A strong one would keep it alive forever.
        state_->self = state_;
    }

    void lock(LockDone done) override {
        VEL_ON_QUEUE(*state_->queue);
        State::lock(state_, std::move(done));
    }
    void watch(std::function<void(bool)> onChange) override {
        VEL_ON_QUEUE(*state_->queue);
        state_->onChange = std::move(onChange);
        State::watch(state_);
    }

private:
    // Everything here lives on `queue`; bus answers hop back to it and find
    // nothing to do once the owner has gone.
    struct State {
        State(std::shared_ptr<Queue> q, std::shared_ptr<DbusBus> s, std::shared_ptr<DbusBus> u)
            : queue(std::move(q)), system(std::move(s)), user(std::move(u)) {}

        std::shared_ptr<Queue> queue;
        std::shared_ptr<DbusBus> system;
        std::shared_ptr<DbusBus> user;
        // True once the lookup has ended, even without a session; sessionPath is then empty.
        bool resolved = false;
        std::optional<std::string> sessionPath;
        std::vector<std::function<void()>> waitingForSession;
        std::function<void(bool)> onChange;
        bool lockedHint = false;
        bool screenSaverActive = false;
        // The last value given to onChange. It starts empty so that the first reading is told
        // whether it is locked or not.
        std::optional<bool> told;
        DbusBus::Subscription hintChanges;
        DbusBus::Subscription activeChanges;

        // Makes a bus call whose answer runs on queue. The callback holds the state weakly, so a
        // pending call does not keep it alive; once it has gone, then is skipped and a LockDone
        // waiting behind it is not called either.
        template <class T>
        static void call(const std::shared_ptr<State>& self, DbusBus& bus, Method method,
                         std::vector<DbusBus::Arg> args, std::function<T(DbusMessage&)> read,
                         std::function<void(State&, DbusResult<T>)> then) {
            std::weak_ptr<State> weak = self;
            bus.call<T>(std::move(method), std::move(args), std::move(read), self->queue,
                        [weak, then = std::move(then)](DbusResult<T> result) {
                            if (auto state = weak.lock()) then(*state, std::move(result));
                        });
        }

        // Finds the login session once; `next` runs when it is known (or known missing).
        static void withSession(const std::shared_ptr<State>& self, std::function<void()> next) {
            if (self->resolved) return next();
            self->waitingForSession.push_back(std::move(next));
            // The first waiter starts the lookup and later ones just queue. If watch() and then
            // lock() arrive before the answer, the list grows to 1 and then 2, one lookup runs,
            // and both continue in that order.
            if (self->waitingForSession.size() > 1) return;
            const Method manager{logind, logindPath, managerInterface, ""};
            const auto found = [](State& s, std::optional<std::string> path) {
                // Set before the waiters run, so one that calls withSession again proceeds at once
                // instead of joining a list that has already been emptied.
                s.resolved = true;
                s.sessionPath = std::move(path);
                auto waiting = std::move(s.waitingForSession);
                s.waitingForSession.clear();
                for (auto& w : waiting) w();
            };
            // Last resort, in two steps: GetUser gives the user's object, whose Display property
            // is a struct with the id and path of the graphical session. The path "/" means there
            // is none, which counts as no session.
            const auto byUser = [manager, found](State& s) {
                auto m = manager;
                m.member = "GetUser";
                call<std::string>(s.shared(), *s.system, m, {static_cast<std::uint32_t>(::getuid())},
                                  DbusBus::oneObjectPath, [found](State& s2, DbusResult<std::string> user) {
                                      if (!user.ok()) return found(s2, std::nullopt);
                                      call<std::string>(
                                          s2.shared(), *s2.system,
                                          DbusBus::propertyGet(logind, *user.value),
                                          {std::string("org.freedesktop.login1.User"), std::string("Display")},
                                          [](DbusMessage& m) { return m.readVariantStructPath(); },
                                          [found](State& s3, DbusResult<std::string> display) {
                                              if (display.ok() && *display.value != "/") {
                                                  return found(s3, *display.value);
                                              }
                                              found(s3, std::nullopt);
                                          });
                                  });
            };
            // This process may run outside a session, for example as a user service, so an error
            // here moves on to the user's display session.
            const auto byPid = [manager, found, byUser](State& s) {
                auto m = manager;
                m.member = "GetSessionByPID";
                call<std::string>(s.shared(), *s.system, m, {static_cast<std::uint32_t>(::getpid())},
                                  DbusBus::oneObjectPath, [found, byUser](State& s2, DbusResult<std::string> path) {
                                      if (path.ok()) return found(s2, *path.value);
                                      byUser(s2);
                                  });
            };
            const char* id = std::getenv("XDG_SESSION_ID");
            // An empty variable is treated like an unset one. An id that logind doesn't know also
            // moves on to the process lookup.
            if (id && *id) {
                auto m = manager;
                m.member = "GetSession";
                call<std::string>(self, *self->system, m, {std::string(id)}, DbusBus::oneObjectPath,
                                  [found, byPid](State& s, DbusResult<std::string> path) {
                                      if (path.ok()) return found(s, *path.value);
                                      byPid(s);
                                  });
            } else {
                byPid(*self);
            }
        }

        std::shared_ptr<State> shared() { return self.lock(); }
        std::weak_ptr<State> self;

        // Reads whether the session or the screen saver says locked.
        static void readLocked(const std::shared_ptr<State>& self, std::function<void(State&, bool)> then) {
            // The two answers may come in either order. Both arrive on queue, so a plain counter
            // and flag shared between them are enough.
            auto answers = std::make_shared<int>(0);
            auto locked = std::make_shared<bool>(false);
            const auto collect = [answers, locked, then](State& s, bool value) {
                *locked = *locked || value;
                // Runs then once, at the second answer: false from the session and true from the
                // screen saver makes true.
                if (++*answers == 2) then(s, *locked);
            };
            if (self->sessionPath) {
                call<bool>(self, *self->system, DbusBus::propertyGet(logind, *self->sessionPath),
                           {std::string(sessionInterface), std::string("LockedHint")}, DbusBus::variantBool,
                           [collect](State& s, DbusResult<bool> hint) {
                               s.lockedHint = hint.value.value_or(false);
                               collect(s, s.lockedHint);
                           });
            } else {
                // Without a session its share is counted as not locked, or the count would stop at
                // 1 and then would never run.
                collect(*self, false);
            }
            call<bool>(self, *self->user, {screenSaver, screenSaverPath, screenSaver, "GetActive"}, {},
                       DbusBus::oneBool, [collect](State& s, DbusResult<bool> active) {
                           s.screenSaverActive = active.value.value_or(false);
                           collect(s, s.screenSaverActive);
                       });
        }

        void tell() {
            const bool locked = lockedHint || screenSaverActive;
            // Repeats are dropped: if LockedHint turns true and then the screen saver does too,
            // the combined value stays true and onChange runs once.
            if (told == locked || !onChange) return;
            told = locked;
            onChange(locked);
        }

        static void watch(const std::shared_ptr<State>& self) {
            // This step may sit in waitingForSession, inside the state itself, so a strong
            // reference here would be a cycle.
            withSession(self, [weak = std::weak_ptr<State>(self)] {
                auto state = weak.lock();
                if (!state) return;
                // Signal handlers are not given the queue to run on, so they take the value out of
                // the message and post just that.
                const auto post = [weak, queue = state->queue](std::function<void(State&)> work) {
                    queue->async([weak, work = std::move(work)] {
                        if (auto s = weak.lock()) work(*s);
                    });
                };
                if (state->sessionPath) {
                    state->hintChanges = state->system->subscribe(
                        {*state->sessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged"},
                        [post](DbusMessage& signal) {
                            const auto hint = signal.changedBool(sessionInterface, "LockedHint");
                            if (!hint) return;
                            post([value = *hint](State& s) {
                                s.lockedHint = value;
                                s.tell();
                            });
                        });
                }
                state->activeChanges =
                    state->user->subscribe({screenSaverPath, screenSaver, "ActiveChanged"}, [post](DbusMessage& signal) {
                        post([value = signal.readBool()](State& s) {
                            s.screenSaverActive = value;
                            s.tell();
                        });
                    });
                // Read after subscribing: a change that falls between the two is then still
                // delivered as a signal. With the order reversed it could be missed.
                readLocked(state, [](State& s, bool) { s.tell(); });
            });
        }

        // Polls until the lock is reported or `deadline` passes.
        static void confirm(const std::shared_ptr<State>& self, double deadline, std::function<void(State&, bool)> then) {
            readLocked(self, [deadline, then](State& s, bool locked) {
                // The answer is checked before the clock, so a lock seen by the last read counts
                // even past the deadline.
                if (locked) return then(s, true);
                if (s.queue->uptime() >= deadline) return then(s, false);
                std::weak_ptr<State> weak = s.shared();
                s.queue->after(seconds(confirmPoll), [weak, deadline, then] {
                    if (auto state = weak.lock()) confirm(state, deadline, then);
                });
            });
        }

        // Taken when the Lock call has been answered, so the wait leaves out the time the call
        // took: answered at uptime 100, it ends at 103.
        double deadline() const { return queue->uptime() + confirmWithin; }

        // The last attempt. sessionWhy says why the session route failed and is put before the
        // screen saver's own reason, so the caller sees both.
        static void lockScreenSaver(const std::shared_ptr<State>& self, std::string sessionWhy, LockDone done) {
            call<bool>(self, *self->user, {screenSaver, screenSaverPath, screenSaver, "Lock"}, {}, DbusBus::nothing,
                       [sessionWhy, done](State& s, DbusResult<bool> asked) {
                           if (!asked.ok()) {
                               return done(false, sessionWhy + "; the screen saver: " + asked.error->description());
                           }
                           confirm(s.shared(), s.deadline(), [sessionWhy, done](State&, bool locked) {
                               if (locked) return done(true, {});
                               done(false, sessionWhy + "; the screen saver did not report a lock within 3 s");
                           });
                       });
        }

        static void lock(const std::shared_ptr<State>& self, LockDone done) {
            withSession(self, [weak = std::weak_ptr<State>(self), done = std::move(done)] {
                auto state = weak.lock();
                if (!state) return;
                if (!state->sessionPath) return lockScreenSaver(state, "no login session", done);
                // An accepted Lock is not yet a locked screen, as logind just signals the session
                // to lock itself; confirm() waits for the evidence.
                call<bool>(state, *state->system, {logind, *state->sessionPath, sessionInterface, "Lock"}, {},
                           DbusBus::nothing, [done](State& s, DbusResult<bool> asked) {
                               if (!asked.ok()) {
                                   return lockScreenSaver(s.shared(), "the session: " + asked.error->description(),
                                                          done);
                               }
                               // The fallback gets a deadline of its own, so a request can wait
                               // about 6 s in all, plus the time of the calls.
                               confirm(s.shared(), s.deadline(), [done](State& s2, bool locked) {
                                   if (locked) return done(true, {});
                                   lockScreenSaver(s2.shared(), "the session did not report a lock within 3 s", done);
                               });
                           });
            });
        }
    };

    std::shared_ptr<State> state_;
};

}  // namespace

std::unique_ptr<ScreenLocking> makeDbusScreenLocking(std::shared_ptr<Queue> queue, std::shared_ptr<DbusBus> system,
                                                     std::shared_ptr<DbusBus> session) {
    return std::make_unique<DbusScreenLocking>(std::move(queue), std::move(system), std::move(session));
}

}  // namespace vel
