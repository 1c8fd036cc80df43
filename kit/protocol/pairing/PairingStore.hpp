#pragma once

#include "kit/base/Error.hpp"
#include "kit/protocol/pairing/ClientIdentity.hpp"
#include "kit/protocol/pairing/HostIdentity.hpp"
#include "kit/protocol/pairing/PairedDevice.hpp"
#include "kit/protocol/pairing/PairedHost.hpp"
#include "kit/protocol/pairing/SecretStore.hpp"

#include <functional>
#include <memory>
#include <mutex>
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
// A pairing is never lost silently: a write that fails throws the store's
// error (a vel::Error, logged without any secret) and leaves what was stored
// before; a document that does not decode is read as missing, and kept under
// "<key>.damaged-<UTC time>" before anything replaces it. A record over
// maxRecordSize is refused with Failure(recordTooLarge), storing nothing.
class PairingStore {
public:
    // A write refused before anything was stored.
    class Failure : public Error {
    public:
        enum class Code { recordTooLarge };
        static Failure recordTooLarge(std::size_t size) {
            return Failure(Code::recordTooLarge, "The record is too large to keep (" + std::to_string(size) +
                                                     " bytes; at most " + std::to_string(maxRecordSize) + ")");
        }
        Code code;

    private:
        Failure(Code code, const std::string& description) : Error(description), code(code) {}
    };

    // No one record (an identity, a device, a host) is written larger than
    // this: names come from other devices, and every later read would pay
    // for one that ran to megabytes.
    static constexpr std::size_t maxRecordSize = 64 * 1024;

    static constexpr std::string_view hostIdentityKey = "host-identity";
    static constexpr std::string_view pairedDevicesKey = "paired-devices";
    static constexpr std::string_view clientIdentityKey = "client-identity";
    static constexpr std::string_view pairedHostsKey = "paired-hosts";

    explicit PairingStore(std::shared_ptr<SecretStore> store) : store_(std::move(store)) {}

    SecretStore& store() const { return *store_; }

    // The stored identity; renamed (same hostID) when its name differs from
    // `defaultName`, made with a new hostID when there is none. Throws when a
    // new or renamed identity cannot be saved.
    HostIdentity hostIdentity(const std::string& defaultName);
    // The stored identity whatever its name, else a new one. Throws when a
    // new identity cannot be saved.
    ClientIdentity clientIdentity(const std::string& defaultName);
    void setClientIdentity(const ClientIdentity& identity);

    // In stored order, the most recently upserted last; empty when missing
    // or unreadable.
    std::vector<PairedDevice> pairedDevices() const;
    // Replaces any record with the same deviceID and appends the record.
    void upsert(const PairedDevice& device);
    void removeDevice(const std::string& id);

    std::vector<PairedHost> pairedHosts() const;
    void upsert(const PairedHost& host);
    void removeHost(const std::string& id);

private:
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
};

}  // namespace vel
