#include "kit/protocol/pairing/PairingStore.hpp"

#include "kit/base/KeepAside.hpp"
#include "kit/base/Log.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"

#include <algorithm>

namespace vel {

namespace {

bool isList(std::string_view key) {
    return key == PairingStore::pairedDevicesKey || key == PairingStore::pairedHostsKey;
}

std::size_t sizeLimit(std::string_view key) {
    return isList(key) ? PairingStore::maxListSize : PairingStore::maxIdentitySize;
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

// What to tell about a document left where it is.
std::string leftAlone(std::string_view key, const std::string& why) {
    return "The stored \"" + std::string(key) + "\" is left as it is, and nothing is saved in its place: " + why +
           ". Let this user read and write it, or move it away.";
}

std::string notKeptAside(std::string_view key, const std::string& damage, const Error& error) {
    return leftAlone(key, "it is damaged (" + damage + ") and couldn't be kept aside: " + error.description());
}

// Why a document that decodes still cannot stand for what its key holds;
// none when it can. A host's id names its room and its tag on the network,
// so one of another form than the host makes (empty, a path, a hundred
// thousand characters) is damage, never an id to go on with.
template <typename T>
std::optional<std::string> flawIn(const T&) {
    return std::nullopt;
}

std::optional<std::string> flawIn(const HostIdentity& identity) {
    if (VelCrypto::isID(identity.hostID)) return std::nullopt;
    return "its hostID is not of the form this computer makes";
}

// Moves the document under `key` to a name of its own, so that nothing a
// person might still recover is lost; returns that name.
std::string keepAside(SecretStore& store, std::string_view key) {
    const std::string name(key);
    return moveToDamagedName(key, "\"" + name + "\"",
                             [&](const std::string& aside) { return store.moveAside(name, aside); });
}

}  // namespace

// What a key holds: what the store found, the value when it decodes, and
// why a document that is there is left alone (none when it is not).
template <typename T>
struct PairingStore::Stored {
    FileRead found;
    std::optional<T> value;
    std::optional<std::string> leftAlone;
    // What is wrong with a document read that has no value.
    std::string flaw = "it does not decode";

    // A document that goes aside before anything reads or replaces it.
    bool damaged() const { return (found.found() && !value) || found.outcome == FileRead::Outcome::tooLarge; }
    std::string damage() const { return found.found() ? flaw : found.problem; }
};

template <typename T>
PairingStore::Stored<T> PairingStore::read(std::string_view key) const {
    Stored<T> stored;
    stored.found = store_->load(std::string(key), sizeLimit(key));
    switch (stored.found.outcome) {
        case FileRead::Outcome::read:
            stored.value = VelJSON::tryDecode<T>(stored.found.bytes);
            if (const auto flaw = stored.value ? flawIn(*stored.value) : std::nullopt) {
                stored.value.reset();
                stored.flaw = *flaw;
            }
            break;
        case FileRead::Outcome::missing:
        case FileRead::Outcome::tooLarge: break;
        case FileRead::Outcome::unreadable:
        case FileRead::Outcome::notRegular: stored.leftAlone = leftAlone(key, stored.found.problem); break;
    }
    return stored;
}

template <typename T>
PairingStore::Stored<T> PairingStore::settle(std::string_view key) const {
    auto stored = read<T>(key);
    if (!stored.damaged()) return stored;
    try {
        const auto name = keepAside(*store_, key);
        Log::engine("Kept the damaged \"" + std::string(key) + "\" aside as \"" + name + "\" (" + stored.damage() +
                    "); it reads as missing from now on");
        return {};
    } catch (const Error& error) {
        stored.leftAlone = notKeptAside(key, stored.damage(), error);
        return stored;
    }
}

template <typename T>
PairingStore::Stored<T> PairingStore::look(std::string_view key) const {
    auto stored = read<T>(key);
    if (!stored.damaged()) return stored;
    // Only now is the store's lock worth taking: moving the document aside
    // must not race a writer that has just replaced it.
    try {
        store_->exclusively([&] { stored = settle<T>(key); });
    } catch (const Error& error) {
        stored.leftAlone = notKeptAside(key, stored.damage(), error);
    }
    return stored;
}

template <typename T>
PairingStore::Stored<T> PairingStore::settleForWrite(std::string_view key) const {
    auto stored = settle<T>(key);
    if (stored.leftAlone) throw Failure::unreadable(*stored.leftAlone);
    return stored;
}

template <typename T>
void PairingStore::write(std::string_view key, const T& value) const {
    const auto bytes = document(value);
    // What is written must read back: a document over its key's limit would
    // be taken for a damaged one.
    if (bytes.size() > sizeLimit(key))
        throw isList(key) ? Failure::listTooLarge(bytes.size()) : Failure::recordTooLarge(bytes.size());
    store_->save(std::string(key), bytes);
}

void PairingStore::report(std::string_view key, const std::optional<std::string>& leftAlone) const {
    const auto said = reported_.find(key);
    if (!leftAlone) {
        if (said != reported_.end()) reported_.erase(said);
        return;
    }
    if (said != reported_.end() && said->second == *leftAlone) return;
    reported_[std::string(key)] = *leftAlone;
    Log::engine(*leftAlone);
}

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
        const auto stored = look<HostIdentity>(hostIdentityKey);
        if (stored.leftAlone) throw Failure::unreadable(*stored.leftAlone);
        if (stored.value && stored.value->hostName == defaultName) return *stored.value;
    }
    HostIdentity result;
    update(hostIdentityKey, [&] {
        const auto stored = settleForWrite<HostIdentity>(hostIdentityKey);
        if (stored.value && stored.value->hostName == defaultName) {
            result = *stored.value;
            return;
        }
        result = {stored.value ? stored.value->hostID : VelCrypto::newID(), defaultName};
        checkSize(result);
        write(hostIdentityKey, result);
    });
    return result;
}

ClientIdentity PairingStore::clientIdentity(const std::string& defaultName) {
    {
        std::lock_guard guard(lock_);
        const auto stored = look<ClientIdentity>(clientIdentityKey);
        if (stored.leftAlone) throw Failure::unreadable(*stored.leftAlone);
        if (stored.value) return *stored.value;
    }
    ClientIdentity result;
    update(clientIdentityKey, [&] {
        const auto stored = settleForWrite<ClientIdentity>(clientIdentityKey);
        if (stored.value) {
            result = *stored.value;
            return;
        }
        result = {VelCrypto::newID(), defaultName};
        checkSize(result);
        write(clientIdentityKey, result);
    });
    return result;
}

void PairingStore::setClientIdentity(const ClientIdentity& identity) {
    update(clientIdentityKey, [&] {
        checkSize(identity);
        settleForWrite<ClientIdentity>(clientIdentityKey);
        write(clientIdentityKey, identity);
    });
}

template <typename Record>
std::vector<Record> PairingStore::list(std::string_view key) const {
    std::lock_guard guard(lock_);
    auto stored = look<std::vector<Record>>(key);
    report(key, stored.leftAlone);
    return stored.value.value_or(std::vector<Record>{});
}

template <typename Record>
void PairingStore::upsertRecord(std::string_view key, const Record& record) {
    update(key, [&] {
        checkSize(record);
        auto records = settleForWrite<std::vector<Record>>(key).value.value_or(std::vector<Record>{});
        std::erase_if(records, [&](const Record& r) { return r.id() == record.id(); });
        records.push_back(record);
        write(key, records);
    });
}

template <typename Record>
void PairingStore::removeRecord(std::string_view key, const std::string& id) {
    update(key, [&] {
        auto records = settleForWrite<std::vector<Record>>(key).value.value_or(std::vector<Record>{});
        std::erase_if(records, [&](const Record& r) { return r.id() == id; });
        write(key, records);
    });
}

std::vector<PairedDevice> PairingStore::pairedDevices() const { return list<PairedDevice>(pairedDevicesKey); }

void PairingStore::upsert(const PairedDevice& device) { upsertRecord(pairedDevicesKey, device); }

void PairingStore::removeDevice(const std::string& id) { removeRecord<PairedDevice>(pairedDevicesKey, id); }

std::vector<PairedHost> PairingStore::pairedHosts() const { return list<PairedHost>(pairedHostsKey); }

void PairingStore::upsert(const PairedHost& host) { upsertRecord(pairedHostsKey, host); }

void PairingStore::removeHost(const std::string& id) { removeRecord<PairedHost>(pairedHostsKey, id); }

}  // namespace vel
