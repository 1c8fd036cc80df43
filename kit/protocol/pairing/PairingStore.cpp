#include "kit/protocol/pairing/PairingStore.hpp"

#include "kit/base/Log.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"

#include <algorithm>

namespace vel {

namespace {

// What a key holds: the raw bytes, and the value when they decode.
template <typename T>
struct Stored {
    std::optional<Bytes> bytes;
    std::optional<T> value;
    bool damaged() const { return bytes && !value; }
};

template <typename T>
Stored<T> read(SecretStore& store, std::string_view key) {
    Stored<T> stored;
    stored.bytes = store.load(std::string(key));
    if (stored.bytes) stored.value = VelJSON::tryDecode<T>(*stored.bytes);
    return stored;
}

// Compact JSON with "/" written as "\/", the form the other side writes too.
template <typename T>
Bytes document(const T& value) {
    const Bytes json = VelJSON::encode(value);
    Bytes out;
    out.reserve(json.size() + json.size() / 16);
    // A "/" can only stand inside a string here: JSON has no other use for it.
    for (auto byte : json) {
        if (byte == '/') out.push_back('\\');
        out.push_back(byte);
    }
    return out;
}

// Refuses a record that is too large to keep, before anything is written.
template <typename Record>
void checkSize(const Record& record) {
    const auto size = VelJSON::encode(record).size();
    if (size > PairingStore::maxRecordSize) throw PairingStore::Failure::recordTooLarge(size);
}

// "20240501T093000Z": the UTC time without characters that file names dislike.
std::string compactTime(Date date) {
    std::string text = formatDate(date);
    std::erase_if(text, [](char c) { return c == '-' || c == ':'; });
    return text;
}

// Copies a document that does not decode to a key of its own, so that the
// save replacing it loses nothing a person might still recover.
void keepAside(SecretStore& store, std::string_view key, const Bytes& bytes) {
    const std::string base = std::string(key) + ".damaged-" + compactTime(currentDate());
    for (int attempt = 1;; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        const auto existing = store.load(name);
        if (existing == bytes) return;
        if (existing) continue;
        store.save(name, bytes);
        Log::engine("Kept the unreadable \"" + std::string(key) + "\" as \"" + name + "\"");
        return;
    }
}

template <typename T>
void write(SecretStore& store, std::string_view key, const Stored<T>& before, const Bytes& bytes) {
    if (before.damaged()) keepAside(store, key, *before.bytes);
    store.save(std::string(key), bytes);
}

}  // namespace

void PairingStore::update(std::string_view key, const std::function<void()>& body) {
    std::lock_guard guard(lock_);
    try {
        store_->exclusively(body);
    } catch (const Error& error) {
        // The description names files and keys, never the values.
        Log::engine("Couldn't save \"" + std::string(key) + "\": " + error.description());
        throw;
    }
}

HostIdentity PairingStore::hostIdentity(const std::string& defaultName) {
    {
        // The usual case reads and writes nothing, so it needs no store lock.
        std::lock_guard guard(lock_);
        const auto stored = read<HostIdentity>(*store_, hostIdentityKey);
        if (stored.value && stored.value->hostName == defaultName) return *stored.value;
    }
    HostIdentity result;
    update(hostIdentityKey, [&] {
        const auto stored = read<HostIdentity>(*store_, hostIdentityKey);
        if (stored.value && stored.value->hostName == defaultName) {
            result = *stored.value;
            return;
        }
        result = {stored.value ? stored.value->hostID : VelCrypto::newID(), defaultName};
        checkSize(result);
        write(*store_, hostIdentityKey, stored, document(result));
    });
    return result;
}

ClientIdentity PairingStore::clientIdentity(const std::string& defaultName) {
    {
        std::lock_guard guard(lock_);
        if (auto stored = read<ClientIdentity>(*store_, clientIdentityKey).value) return *stored;
    }
    ClientIdentity result;
    update(clientIdentityKey, [&] {
        const auto stored = read<ClientIdentity>(*store_, clientIdentityKey);
        if (stored.value) {
            result = *stored.value;
            return;
        }
        result = {VelCrypto::newID(), defaultName};
        checkSize(result);
        write(*store_, clientIdentityKey, stored, document(result));
    });
    return result;
}

void PairingStore::setClientIdentity(const ClientIdentity& identity) {
    update(clientIdentityKey, [&] {
        checkSize(identity);
        write(*store_, clientIdentityKey, read<ClientIdentity>(*store_, clientIdentityKey), document(identity));
    });
}

template <typename Record>
std::vector<Record> PairingStore::list(std::string_view key) const {
    std::lock_guard guard(lock_);
    return read<std::vector<Record>>(*store_, key).value.value_or(std::vector<Record>{});
}

template <typename Record>
void PairingStore::upsertRecord(std::string_view key, const Record& record) {
    update(key, [&] {
        checkSize(record);
        const auto stored = read<std::vector<Record>>(*store_, key);
        auto records = stored.value.value_or(std::vector<Record>{});
        std::erase_if(records, [&](const Record& r) { return r.id() == record.id(); });
        records.push_back(record);
        write(*store_, key, stored, document(records));
    });
}

template <typename Record>
void PairingStore::removeRecord(std::string_view key, const std::string& id) {
    update(key, [&] {
        const auto stored = read<std::vector<Record>>(*store_, key);
        auto records = stored.value.value_or(std::vector<Record>{});
        std::erase_if(records, [&](const Record& r) { return r.id() == id; });
        write(*store_, key, stored, document(records));
    });
}

std::vector<PairedDevice> PairingStore::pairedDevices() const { return list<PairedDevice>(pairedDevicesKey); }

void PairingStore::upsert(const PairedDevice& device) { upsertRecord(pairedDevicesKey, device); }

void PairingStore::removeDevice(const std::string& id) { removeRecord<PairedDevice>(pairedDevicesKey, id); }

std::vector<PairedHost> PairingStore::pairedHosts() const { return list<PairedHost>(pairedHostsKey); }

void PairingStore::upsert(const PairedHost& host) { upsertRecord(pairedHostsKey, host); }

void PairingStore::removeHost(const std::string& id) { removeRecord<PairedHost>(pairedHostsKey, id); }

}  // namespace vel
