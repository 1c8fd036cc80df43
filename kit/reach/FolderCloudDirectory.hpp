#pragma once

#include "kit/reach/CloudDirectory.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>

namespace vel {

// The address book record as a file in a folder the user names, typically
// one that a file-sync tool keeps in step with the phone: "host-<room>.json",
// {"recordType":"VelmoraHost","hostName","publicAddress","relay":"host:port",
// "updated":"YYYY-MM-DDTHH:MM:SSZ"}, replaced atomically with mode 0600.
// Keys it does not know are kept, so a newer writer's fields survive.
// Blocking file I/O: call it from a worker. Any thread; no state of its own.
class FolderCloudDirectory final : public CloudDirectory {
public:
    // A record larger than this is not ours: it is left unread.
    static constexpr std::size_t maxRecordSize = 64 * 1024;

    // `folder` must be absolute; none (or a relative one) means the user
    // chose no folder.
    explicit FolderCloudDirectory(std::optional<std::filesystem::path> folder);

    Availability availability() override;
    void publish(const std::string& roomID, const Entry& entry) override;
    void remove(const std::string& roomID) override;
    std::optional<Entry> lookup(const std::string& roomID) override;

    // Where the record of `roomID` lives; throws CloudRoomError for a room
    // ID that isRoomID refuses, and CloudFolderError without a folder.
    std::filesystem::path recordPath(const std::string& roomID) const;

private:
    std::optional<std::filesystem::path> folder_;
};

// A record that could not be written, removed or read.
class CloudFolderError : public Error {
public:
    explicit CloudFolderError(const std::string& description) : Error(description) {}
};

}  // namespace vel
