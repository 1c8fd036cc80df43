/*
 * Keeps the open transfers of each phone, by id, and takes each from offer through chunks to end.
 * An accepted offer gets no answer; the phone hears once, when the file is saved or the transfer
 * fails. A failed transfer is erased before the answer goes out, which removes its partial file
 * and makes later chunks for that id fall through silently. All of it runs on one queue, so the
 * map needs no lock.
 */
#include "host/engine/files/FileTransfers.hpp"

#include "kit/base/ByteReader.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/protocol/messages/FileChunk.hpp"

namespace vel {

FileTransfers::FileTransfers(Queue& queue, std::filesystem::path folder, Hooks hooks)
    : queue_(queue), folder_(std::move(folder)), hooks_(std::move(hooks)) {}

void FileTransfers::discard(std::uint64_t phone) {
    VEL_ON_QUEUE(queue_);
    // Each partial file removes itself as its transfer goes.
    open_.erase(phone);
}

void FileTransfers::removeAbandoned() {
    VEL_ON_QUEUE(queue_);
    if (auto line = PartialFile::removeAbandoned(folder_).logLine(folder_, "Unfinished downloads a stopped host left")) hooks_.log(*line);
}

void FileTransfers::offer(std::uint64_t phone, const Bytes& payload) {
    VEL_ON_QUEUE(queue_);
    const auto offered = VelJSON::tryDecode<FileOffer>(payload);
    if (!offered) return;
    auto& transfers = open_[phone];
    // A number reused while its transfer is open would otherwise leave the
    // first partial file behind: the old transfer ends here, unsaved.
    transfers.erase(offered->id);

    // A negative size would turn into a huge unsigned one, so the upper limit catches it as well.
    const auto size = static_cast<std::uint64_t>(offered->size);
    if (size > largestSize || transfers.size() >= maxOpenPerPhone) {
        answer(phone, offered->id, false, tooLarge);
        return;
    }
    auto name = DownloadName::from(offered->name);
    try {
        // Made before the space check because the file itself can report the free space; the early
        // return below destroys it, and its partial file goes with it.
        auto file = PartialFile::create(folder_);
        const auto free = hooks_.freeSpace ? hooks_.freeSpace() : file.freeSpace();
        // Space promised to open transfers of all phones counts as taken. With 10 GB free and 5 GB
        // still awaited elsewhere, a 6 GB offer needs 11 GB and is refused. The new transfer is
        // not in the map yet, so it is not counted twice.
        const auto needed = size + stillAwaited();
        if (free < needed) {
            hooks_.log("not saving " + Log::escaped(name.numbered(1)) + ": " + std::to_string(needed) +
                       " bytes needed, " + std::to_string(free) + " free in " + Log::escaped(folder_.string()));
            answer(phone, offered->id, false, cannotWrite);
            return;
        }
        // The name is moved only here, after the calls that can throw a write error, so the
        // handler below can still log it.
        transfers.emplace(offered->id, Transfer{std::move(file), std::move(name), offered->size});
    } catch (const FileWriteError& error) {
        hooks_.log("cannot receive " + Log::escaped(name.numbered(1)) + " in " + Log::escaped(folder_.string()) +
                   ": " + error.description());
        answer(phone, offered->id, false, cannotWrite);
    }
}

void FileTransfers::chunk(std::uint64_t phone, const Bytes& payload) {
    VEL_ON_QUEUE(queue_);
    // The first four bytes are the transfer id; without them there is nothing to answer to.
    if (payload.size() < 4) return;
    // A reader keeps a copy of what it reads: it is given the id alone, not
    // the chunk.
    const auto id = ByteReader(ByteSpan(payload).first(4)).u32();
    const auto found = open_.find(phone);
    if (found == open_.end()) return;
    auto& transfers = found->second;
    const auto entry = transfers.find(id);
    if (entry == transfers.end()) return;
    auto& transfer = entry->second;
    const auto data = ByteSpan(payload).subspan(4);

    // Counted before writing, so excess bytes never reach the disk: with 100 expected and 90
    // received, a chunk of 20 makes 110 and ends the transfer.
    transfer.received += static_cast<std::int64_t>(data.size());
    if (transfer.received > transfer.expected) {
        transfers.erase(entry);
        answer(phone, id, false, overrun);
        return;
    }
    try {
        transfer.file.append(data);
    } catch (const FileWriteError& error) {
        // Logged before the erase, which destroys the name that `transfer` refers to.
        hooks_.log("cannot write " + Log::escaped(transfer.name.numbered(1)) + ": " + error.description());
        transfers.erase(entry);
        answer(phone, id, false, cannotWrite);
    }
}

void FileTransfers::end(std::uint64_t phone, const Bytes& payload) {
    VEL_ON_QUEUE(queue_);
    if (payload.size() < 4) return;
    const auto id = FileEnd::decode(payload);
    const auto found = open_.find(phone);
    if (found == open_.end()) return;
    const auto entry = found->second.find(id);
    if (entry == found->second.end()) return;
    // Taken out of the map first, so the id is free and the space no longer counted whichever way
    // this ends.
    auto transfer = std::move(entry->second);
    found->second.erase(entry);

    // chunk() already ends a transfer that gets too much, so a difference here means bytes are
    // lacking. An offer of size 0 passes without any chunk and is saved as an empty file.
    if (transfer.received != transfer.expected) {
        answer(phone, id, false, incomplete);
        return;
    }
    try {
        const auto saved = transfer.file.save(transfer.name);
        hooks_.log("received " + Log::escaped(saved) + " (" + std::to_string(transfer.received) + " bytes)");
        // On success the detail is the name save() returned, which FileReceiver also shows as the
        // last received file; on failure it is the reason.
        answer(phone, id, true, saved);
    } catch (const FileWriteError& error) {
        hooks_.log("cannot save " + Log::escaped(transfer.name.numbered(1)) + ": " + error.description());
        answer(phone, id, false, cannotWrite);
    }
}

void FileTransfers::answer(std::uint64_t phone, std::uint32_t id, bool ok, const std::string& detail) {
    hooks_.answer(phone, FileResult{id, ok, detail});
}

std::uint64_t FileTransfers::stillAwaited() const {
    std::uint64_t total = 0;
    for (const auto& [phone, transfers] : open_) {
        // The difference is never negative, because chunk() erases a transfer as soon as it
        // exceeds its expected size; the cast therefore cannot wrap.
        for (const auto& [id, transfer] : transfers) total += static_cast<std::uint64_t>(transfer.expected - transfer.received);
    }
    return total;
}

}  // namespace vel
