#pragma once

#include "kit/base/DateText.hpp"
#include "kit/base/Error.hpp"
#include "kit/protocol/messages/RelayEndpoint.hpp"

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace vel {

// Where a host leaves its address book record for its phones to find from
// away: one record per host, named by its room ID. The host publishes or
// removes its record; the phone looks it up. Every operation may block on
// slow storage (a synced folder can hang), so callers run them on a worker,
// never on a queue that others wait on. Implementations keep no state
// besides where the records live and may be called from any thread.
class CloudDirectory {
public:
    struct Entry {
        std::string hostName;
        std::optional<std::string> publicAddress;
        std::optional<RelayEndpoint> relay;
        Date updated{};

        // Neither an address nor a relay: the host can't be reached from away.
        bool stopped() const { return !publicAddress && !relay; }
        bool operator==(const Entry&) const = default;
    };

    class Availability {
    public:
        enum class Case : std::uint8_t { unknown, available, noAccount, restricted };
        static Availability unknown(std::string why) { return Availability(Case::unknown, std::move(why)); }
        static Availability available() { return Availability(Case::available); }
        static Availability noAccount() { return Availability(Case::noAccount); }
        static Availability restricted() { return Availability(Case::restricted); }

        Case kind() const { return kind_; }
        // Why the state could not be learned; `unknown` only.
        const std::string& text() const { return text_; }
        bool operator==(const Availability&) const = default;

    private:
        explicit Availability(Case kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}
        Case kind_;
        std::string text_;
    };

    virtual ~CloudDirectory() = default;

    // Never throws.
    virtual Availability availability() = 0;
    // Writes the room's record, keeping what it holds besides our fields.
    // Throws a vel::Error.
    virtual void publish(const std::string& roomID, const Entry& entry) = 0;
    // A record that is not there counts as removed. Throws a vel::Error.
    virtual void remove(const std::string& roomID) = 0;
    // None when there is no record. Throws a vel::Error.
    virtual std::optional<Entry> lookup(const std::string& roomID) = 0;

    // A room ID as hosts derive it: 32 lower-case hexadecimal characters.
    // Anything else names no record (and could name another path).
    static bool isRoomID(std::string_view text);

    // Runs `operation` on a thread of its own and gives its value, or none
    // when it threw or `seconds` ran out first. A call still blocked at the
    // time-out is abandoned: it finishes on its own thread later and touches
    // nothing of the caller's. A time that is not finite or below 0 counts
    // as 0.
    template <typename T>
    static std::optional<T> withTimeout(double seconds, std::function<T()> operation);
};

// Thrown for a room ID that isRoomID refuses.
class CloudRoomError : public Error {
public:
    CloudRoomError() : Error("that is not a room ID") {}
};

template <typename T>
std::optional<T> CloudDirectory::withTimeout(double seconds, std::function<T()> operation) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::optional<T> value;
    };
    auto shared = std::make_shared<Shared>();
    // The thread owns what it touches: the operation and the shared result.
    std::thread([shared, operation = std::move(operation)] {
        std::optional<T> value;
        try {
            value = operation();
        } catch (...) {
        }
        std::lock_guard lock(shared->mutex);
        shared->value = std::move(value);
        shared->done = true;
        shared->finished.notify_all();
    }).detach();
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    std::unique_lock lock(shared->mutex);
    if (!shared->finished.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return shared->done; }))
        return std::nullopt;
    return std::move(shared->value);
}

}  // namespace vel
