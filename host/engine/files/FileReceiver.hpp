#pragma once

#include "host/engine/files/PartialFile.hpp"
#include "host/engine/streaming/StreamTarget.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/protocol/messages/MessageType.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vel {

// Files the streaming phone sends: each offer becomes a hidden partial file
// in the download folder, its chunks are written in order, and its end
// saves it under a free name, or removes it when anything went wrong. Every
// transfer is answered once with `fileResult` (the session's end answers
// none). Lives on the engine queue, which also does the writing; owned by
// the engine. Disk failures are answered to the phone and logged, never
// thrown.
class FileReceiver {
public:
    static constexpr std::uint64_t largestSize = 20'000'000'000;
    static constexpr std::size_t maxOpenPerSession = 8;

    static constexpr const char* tooLarge = "File too large";
    static constexpr const char* cannotWrite = "Couldn't write to Downloads";
    static constexpr const char* overrun = "Received more data than announced";
    static constexpr const char* incomplete = "Transfer incomplete";

    struct Hooks {
        std::function<void(const std::string& line)> log;
        // Engine queue: a file was saved under this name.
        std::function<void(const std::string& name)> saved;
        // The free bytes of the folder's file system; empty asks the file
        // system itself (tests set it).
        std::function<std::uint64_t()> freeSpace;
    };

    FileReceiver(std::shared_ptr<Queue> queue, std::filesystem::path folder, Hooks hooks);
    ~FileReceiver();

    // One fileOffer, fileChunk or fileEnd of `session`.
    void handle(MessageType type, const Bytes& payload, StreamTarget& session);
    // The session closed: its unfinished files go, unanswered.
    void discard(StreamTarget& session);

    const std::filesystem::path& folder() const { return folder_; }

private:
    struct Transfer {
        PartialFile file;
        DownloadName name;
        std::int64_t expected;
        std::int64_t received = 0;
    };
    using Transfers = std::map<std::uint32_t, Transfer>;

    void offer(const Bytes& payload, StreamTarget& session);
    void chunk(const Bytes& payload, StreamTarget& session);
    void end(const Bytes& payload, StreamTarget& session);
    void answer(StreamTarget& session, std::uint32_t id, bool ok, const std::string& detail);
    // Bytes every open transfer is still owed.
    std::uint64_t stillAwaited() const;

    std::shared_ptr<Queue> queue_;
    std::filesystem::path folder_;
    Hooks hooks_;
    std::map<const StreamTarget*, Transfers> open_;
};

}  // namespace vel
