#pragma once

#include "kit/base/Queue.hpp"
#include "platform/dbus/DbusError.hpp"
#include "platform/dbus/DbusMessage.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vel {

class SerialQueue;

// One connection to the session or the system bus, on a thread of its own
// ("velmora.dbus.session", "velmora.dbus.system"): every call, every signal
// and every object that lives "on the bus thread" runs there, so the
// connection is never touched from two threads. Every call waits at most
// one second, so a silent service costs one time-out and no more.
//
// Without the bus (none running, no address) the connection says so in one
// log line and every call fails with DbusError::notAvailable; nothing else
// breaks. Shared by the components that use the bus; the last owner closes
// it (never from the bus thread itself).
class DbusBus {
public:
    enum class Kind { session, system };
    static constexpr auto callTimeout = std::chrono::seconds(1);

    struct Method {
        std::string destination;
        std::string path;
        std::string interface;
        std::string member;
    };
    // "as", and "a{sv}" whose values are all strings.
    using StringList = std::vector<std::string>;
    using StringHints = std::vector<std::pair<std::string, std::string>>;
    using Arg = std::variant<std::string, std::uint32_t, bool, std::int32_t, StringList, StringHints>;

    // A signal to listen to; empty fields match anything.
    struct Match {
        std::string path;
        std::string interface;
        std::string member;
    };

    // A signal listened to or an object served, for as long as it exists;
    // dropping it stops the handler and gives back what was taken on the
    // bus (on the bus thread).
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&&) noexcept = default;
        Registration& operator=(Registration&&) noexcept;
        ~Registration();
        struct Slot;  // what is held on the bus, known to the bus alone

    private:
        friend class DbusBus;
        std::shared_ptr<Slot> slot_;
    };
    using Subscription = Registration;
    using Service = Registration;

    // An object this side serves under a well-known name of its own.
    struct ServedObject {
        std::string name;
        std::string path;
        std::string interface;
        std::vector<std::string> methods;  // none takes arguments or answers anything
    };

    static std::shared_ptr<DbusBus> open(Kind kind);
    ~DbusBus();
    DbusBus(const DbusBus&) = delete;
    DbusBus& operator=(const DbusBus&) = delete;

    Kind kind() const { return kind_; }
    // False once it is known that the bus is not there (or went away).
    bool available() const;
    // The bus thread: state of objects that live on it is touched only here.
    Queue& thread();

    // Runs `work` on the bus thread.
    void run(std::function<void()> work);

    // Bus thread only: calls and waits for the answer (at most callTimeout);
    // `read` turns the answer into a value.
    template <class T>
    DbusResult<T> callNow(const Method& method, const std::vector<Arg>& args,
                          const std::function<T(DbusMessage&)>& read) {
        DbusResult<T> result;
        callRaw(method, args, [&](DbusMessage& reply) { result.value = read(reply); }, result.error);
        return result;
    }
    // Any thread: the same call on the bus thread; `done` runs on `replyTo`.
    template <class T>
    void call(Method method, std::vector<Arg> args, std::function<T(DbusMessage&)> read,
              std::shared_ptr<Queue> replyTo, std::function<void(DbusResult<T>)> done) {
        run([this, state = state_, method = std::move(method), args = std::move(args), read = std::move(read),
             replyTo = std::move(replyTo), done = std::move(done)]() mutable {
            auto result = callNow<T>(method, args, read);
            replyTo->async([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
        });
    }

    // Any thread: the same call on the bus thread, waited for (behind what
    // the bus thread is already doing, then at most callTimeout). For
    // one-off questions at launch, never on a queue that others wait on.
    template <class T>
    DbusResult<T> callAndWait(const Method& method, const std::vector<Arg>& args,
                              const std::function<T(DbusMessage&)>& read) {
        DbusResult<T> result;
        runAndWait([&] { result = callNow<T>(method, args, read); });
        return result;
    }

    // Any thread: `handler` runs on the bus thread for each matching signal.
    Subscription subscribe(Match match, std::function<void(DbusMessage&)> handler);

    // Any thread: asks for `object.name` and serves its methods. Each call
    // is answered at once on the bus thread, and `handler` gets the
    // method's name on `handlers` afterwards. Without a bus, or when the
    // name is someone else's, a log line says so and nothing is served.
    Service serve(ServedObject object, std::shared_ptr<Queue> handlers,
                  std::function<void(const std::string& method)> handler);

    // Readers for the common answers.
    static bool nothing(DbusMessage&) { return true; }
    static bool oneBool(DbusMessage& m) { return m.readBool(); }
    static std::uint32_t oneUint32(DbusMessage& m) { return m.readUint32(); }
    static std::string oneObjectPath(DbusMessage& m) { return m.readObjectPath(); }
    static std::vector<std::string> stringList(DbusMessage& m) { return m.readStringArray(); }
    static bool variantBool(DbusMessage& m) { return m.readVariantBool(); }
    static std::string variantString(DbusMessage& m) { return m.readVariantString(); }
    static std::uint64_t variantUint64(DbusMessage& m) { return m.readVariantUint64(); }
    // org.freedesktop.DBus.Properties.Get of one property.
    static Method propertyGet(std::string destination, std::string path);

    struct State;

private:
    DbusBus(Kind kind, std::unique_ptr<SerialQueue> thread, std::shared_ptr<State> state);
    void runAndWait(const std::function<void()>& work);
    void callRaw(const Method& method, const std::vector<Arg>& args, const std::function<void(DbusMessage&)>& read,
                 std::optional<DbusError>& error);

    Kind kind_;
    std::unique_ptr<SerialQueue> thread_;
    std::shared_ptr<State> state_;
};

}  // namespace vel
