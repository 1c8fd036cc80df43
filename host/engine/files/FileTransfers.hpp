#pragma once

#include "host/engine/files/PartialFile.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/protocol/messages/FileTransfer.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vel {

// The disk half of receiving files: each offer becomes a hidden partial
// file in the download folder, its chunks are written in order, and its end
// saves it under a free name, or removes it when anything went wrong. Every
// transfer gets exactly one answer (a phone that is discarded gets none).
// Phones are known by a number the caller gives them, never by their
// connection, so nothing here can outlive what it answers. Lives on the
// files queue, where all of its writing, flushing and renaming happens;
// disk failures become answers and log lines, never exceptions.
class FileTransfers {
public:
    static constexpr std::uint64_t largestSize = 20'000'000'000;
    static constexpr std::size_t maxOpenPerPhone = 8;

    static constexpr const char* tooLarge = "File too large";
    static constexpr const char* cannotWrite = "Couldn't write to Downloads";
    static constexpr const char* overrun = "Received more data than announced";
    static constexpr const char* incomplete = "Transfer incomplete";

    struct Hooks {
        // Files queue.
        std::function<void(const std::string& line)> log;
        // Files queue: the one answer of a transfer of `phone`; a saved
        // file's answer is ok and names it.
        std::function<void(std::uint64_t phone, const FileResult& result)> answer;
        // The free bytes of the folder's file system; empty asks the file
        // system itself (tests set it).
        std::function<std::uint64_t()> freeSpace;
    };

    // `queue` is the files queue, which outlives every task that reaches
    // this (tasks on it hold this, so this does not hold it).
    FileTransfers(Queue& queue, std::filesystem::path folder, Hooks hooks);

    // The payloads of fileOffer, fileChunk and fileEnd.
    void offer(std::uint64_t phone, const Bytes& payload);
    void chunk(std::uint64_t phone, const Bytes& payload);
    void end(std::uint64_t phone, const Bytes& payload);
    // The phone went: its unfinished files go, unanswered.
    void discard(std::uint64_t phone);
    // The partial files a host that was stopped short left in the folder go,
    // with a log line; those of a host that is writing them stay.
    void removeAbandoned();

private:
    struct Transfer {
        PartialFile file;
        DownloadName name;
        std::int64_t expected;
        std::int64_t received = 0;
    };
    using Transfers = std::map<std::uint32_t, Transfer>;

    void answer(std::uint64_t phone, std::uint32_t id, bool ok, const std::string& detail);
    // Bytes every open transfer is still owed.
    std::uint64_t stillAwaited() const;

    Queue& queue_;
    std::filesystem::path folder_;
    Hooks hooks_;
    std::map<std::uint64_t, Transfers> open_;
};

}  // namespace vel
