#pragma once

#include "kit/base/Error.hpp"
#include "kit/protocol/pairing/ClientIdentity.hpp"
#include "kit/protocol/pairing/HostIdentity.hpp"
#include "kit/protocol/pairing/PairedDevice.hpp"
#include "kit/protocol/pairing/PairedHost.hpp"
#include "kit/protocol/pairing/SecretStore.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// The one place where a side's own identity and its pairings live, as JSON
// documents in a SecretStore. Nothing is cached: every call reads the store
// again, so several instances (and several processes over one file store)
// see each other's writes. Any thread may call; one lock per instance, and
// the store's own cross-process lock, cover each read-modify-write.
//
// A pairing is never lost silently. A write that fails throws the store's
// error (a vel::Error, logged without any secret) and leaves what was stored
// before. A document that does not decode, a host identity whose hostID is
// not of the form VelCrypto::newID makes, or a document larger than its key
// may hold (left unread), reads as missing: the first call that meets it
// moves it to "<key>.damaged-<UTC time>" and logs so. A document that is
// there but cannot be read (no permission, not a regular file), or is
// damaged and cannot be moved, is left as it is: list readers take the
// empty list (and log why, once), while the identities and every write of
// its key throw Failure(unreadable) instead of writing over it. A record
// over maxRecordSize, or a list that would grow past maxListSize, is
// refused with Failure, storing nothing.
class PairingStore {
public:
    // A write refused before anything was stored.
    class Failure : public Error {
    public:
        enum class Code { recordTooLarge, listTooLarge, unreadable };
        static Failure recordTooLarge(std::size_t size) {
            return Failure(Code::recordTooLarge, "The record is too large to keep (" + std::to_string(size) +
                                                     " bytes; at most " + std::to_string(maxRecordSize) + ")");
        }
        static Failure listTooLarge(std::size_t size) {
            return Failure(Code::listTooLarge, "The list is too large to keep (" + std::to_string(size) +
                                                   " bytes; at most " + std::to_string(maxListSize) + ")");
        }
        // `why` names the stored value and what keeps it from being read.
        static Failure unreadable(const std::string& why) { return Failure(Code::unreadable, why); }
        Code code;

    private:
        Failure(Code code, const std::string& description) : Error(description), code(code) {}
    };

    // No one record (an identity, a device, a host) is written larger than
    // this: names come from other devices, and every later read would pay
    // for one that ran to megabytes.
    static constexpr std::size_t maxRecordSize = 64 * 1024;
    // What a stored document may hold, checked before it is read: an
    // identity is one record, written out with each "/" escaped (so at most
    // twice its size); a list has room for thousands of ordinary records.
    static constexpr std::size_t maxIdentitySize = 2 * maxRecordSize;
    static constexpr std::size_t maxListSize = 4 * 1024 * 1024;

    static constexpr std::string_view hostIdentityKey = "host-identity";
    static constexpr std::string_view pairedDevicesKey = "paired-devices";
    static constexpr std::string_view clientIdentityKey = "client-identity";
    static constexpr std::string_view pairedHostsKey = "paired-hosts";

    explicit PairingStore(std::shared_ptr<SecretStore> store) : store_(std::move(store)) {}

    SecretStore& store() const { return *store_; }

    // The stored identity; renamed (same hostID) when its name differs from
    // `defaultName`, made with a new hostID when there is none. Throws when a
    // new or renamed identity cannot be saved, or the stored one not read.
    HostIdentity hostIdentity(const std::string& defaultName);
    // The stored identity whatever its name, else a new one. Throws when a
    // new identity cannot be saved, or the stored one not read.
    ClientIdentity clientIdentity(const std::string& defaultName);
    void setClientIdentity(const ClientIdentity& identity);

    // In stored order, the most recently upserted last; empty when missing,
    // damaged or unreadable.
    std::vector<PairedDevice> pairedDevices() const;
    // Replaces any record with the same deviceID and appends the record.
    void upsert(const PairedDevice& device);
    void removeDevice(const std::string& id);

    std::vector<PairedHost> pairedHosts() const;
    void upsert(const PairedHost& host);
    void removeHost(const std::string& id);

private:
    template <typename T>
    struct Stored;

    // Each of these runs with lock_ held. What `key` holds, as read.
    template <typename T>
    Stored<T> read(std::string_view key) const;
    // The same with the store's lock held too, a damaged document moved
    // aside (and logged) first.
    template <typename T>
    Stored<T> settle(std::string_view key) const;
    // read() without the store's lock, which is taken only to move a
    // damaged document aside.
    template <typename T>
    Stored<T> look(std::string_view key) const;
    // settle() for a write: throws Failure(unreadable) for what is left alone.
    template <typename T>
    Stored<T> settleForWrite(std::string_view key) const;
    // Throws Failure for a document over its key's limit, else what the
    // store's save throws.
    template <typename T>
    void write(std::string_view key, const T& value) const;
    // Logs why `key` is left alone, unless that was the last thing said.
    void report(std::string_view key, const std::optional<std::string>& leftAlone) const;
    template <typename Record>
    std::vector<Record> list(std::string_view key) const;
    template <typename Record>
    void upsertRecord(std::string_view key, const Record& record);
    template <typename Record>
    void removeRecord(std::string_view key, const std::string& id);
    // Runs a read-modify-write of `key` under both locks; logs a failure
    // and rethrows it.
    void update(std::string_view key, const std::function<void()>& body);

    std::shared_ptr<SecretStore> store_;
    mutable std::mutex lock_;
    // What each key's readers last said about a document left alone, so
    // that it is said once, and again only when it changes. Under lock_.
    mutable std::map<std::string, std::string, std::less<>> reported_;
};

}  // namespace vel
