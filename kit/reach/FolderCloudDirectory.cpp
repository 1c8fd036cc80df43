/*
 * Keeps each room's address book record as a JSON file in the chosen folder. Publishing, removing
 * and looking up all start at recordPath(), so a refused room ID or an absent folder throws before
 * a file is touched. publish() reads the old record, changes the keys it knows and replaces the
 * whole file; lookup() turns the same keys back into an entry. The folder path is the one thing
 * held in memory, so every call works from what is on disk at that moment.
 */
#include "kit/reach/FolderCloudDirectory.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/base/FileRead.hpp"
#include "kit/base/VelJSON.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vel {

namespace {

constexpr std::string_view recordType = "VelmoraHost";

std::string systemText(int error) { return std::strerror(error); }

// The record's bytes and when it was last changed; none when there is no
// record we may read: missing, not a regular file (a link is never
// followed), or larger than a record can be.
std::optional<FileRead> readRecord(const std::filesystem::path& path) {
    auto found = readWholeFile(path, FolderCloudDirectory::maxRecordSize, FileLinks::refuse);
    switch (found.outcome) {
        case FileRead::Outcome::read: return found;
        // A file that is there but can't be read is an error, not an absent record. Were it
        // treated as absent, publish() would replace it and lose the keys it is meant to keep.
        case FileRead::Outcome::unreadable: throw CloudFolderError(found.problem);
        case FileRead::Outcome::missing:
        case FileRead::Outcome::notRegular:
        case FileRead::Outcome::tooLarge: break;
    }
    return std::nullopt;
}

// The result points into `record`, so it is valid only while that object lives unchanged. A
// missing key and a value of another type both give null.
const std::string* stringField(const Json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string()) return nullptr;
    return &found->get_ref<const std::string&>();
}

}  // namespace

FolderCloudDirectory::FolderCloudDirectory(std::optional<std::filesystem::path> folder) {
    // A relative path is dropped here, so later calls need only test whether folder_ is set.
    if (folder && folder->is_absolute()) folder_ = std::move(folder);
}

std::filesystem::path FolderCloudDirectory::recordPath(const std::string& roomID) const {
    // The ID becomes part of a file name, so it is checked before the path is built.
    if (!isRoomID(roomID)) throw CloudRoomError();
    if (!folder_) throw CloudFolderError("no cloud folder is chosen");
    return *folder_ / ("host-" + roomID + ".json");
}

CloudDirectory::Availability FolderCloudDirectory::availability() {
    if (!folder_) return Availability::noAccount();
    std::error_code error;
    // The overload taking an error code doesn't throw: a failed check reads as "not a directory".
    if (!std::filesystem::is_directory(*folder_, error))
        return Availability::unknown("the folder " + folder_->string() + " isn't there");
    // Creating, replacing or unlinking a file needs write and search permission on the folder
    // itself.
    if (::access(folder_->c_str(), W_OK | X_OK) != 0) return Availability::restricted();
    return Availability::available();
}

void FolderCloudDirectory::publish(const std::string& roomID, const Entry& entry) {
    const auto path = recordPath(roomID);
    Json record = Json::object();
    if (const auto existing = readRecord(path)) {
        try {
            auto parsed = VelJSON::parse(existing->bytes);
            // Only an object can be ours; anything else is written over.
            if (parsed.is_object()) record = std::move(parsed);
        } catch (const std::exception&) {
        }
    }
    record["recordType"] = recordType;
    record["hostName"] = entry.hostName;
    if (entry.publicAddress) {
        record["publicAddress"] = *entry.publicAddress;
    } else {
        // The record may have started as the old file's content, so a field the host no longer has
        // must be erased or the old value would live on.
        record.erase("publicAddress");
    }
    if (entry.relay) {
        record["relay"] = entry.relay->description();
    } else {
        record.erase("relay");
    }
    record["updated"] = formatDate(entry.updated);
    try {
        replaceFileAtomically(path, bytesOf(VelJSON::dump(record)), 0600);
    } catch (const FileError& error) {
        throw CloudFolderError("couldn't write " + path.string() + ": " + error.description());
    }
}

void FolderCloudDirectory::remove(const std::string& roomID) {
    const auto path = recordPath(roomID);
    // A record that is already gone counts as removed, so removing twice is fine.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw CloudFolderError("couldn't remove " + path.string() + ": " + systemText(errno));
}

std::optional<CloudDirectory::Entry> FolderCloudDirectory::lookup(const std::string& roomID) {
    const auto record = readRecord(recordPath(roomID));
    if (!record) return std::nullopt;
    Json json;
    try {
        json = VelJSON::parse(record->bytes);
    } catch (const std::exception&) {
        // Unlike publish(), which starts afresh over bytes that don't parse, a lookup reports
        // them, so the caller can tell a damaged record from none.
        throw CloudFolderError("the record for room " + roomID + " isn't readable");
    }
    if (!json.is_object()) throw CloudFolderError("the record for room " + roomID + " isn't readable");
    // Fields missing or of another type (an older or newer writer) fall back.
    Entry entry;
    if (const auto* name = stringField(json, "hostName")) entry.hostName = *name;
    if (const auto* address = stringField(json, "publicAddress")) entry.publicAddress = *address;
    if (const auto* relay = stringField(json, "relay")) entry.relay = RelayEndpoint::parse(*relay);
    std::optional<Date> updated;
    if (const auto* text = stringField(json, "updated")) updated = parseDate(*text);
    // Without a date that parses, the file's own modification time stands in.
    entry.updated = updated.value_or(record->modified);
    return entry;
}

}  // namespace vel
