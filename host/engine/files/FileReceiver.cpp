#include "host/engine/files/FileReceiver.hpp"

#include "kit/base/ByteReader.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/protocol/messages/FileChunk.hpp"
#include "kit/protocol/messages/FileTransfer.hpp"

namespace vel {

FileReceiver::FileReceiver(std::shared_ptr<Queue> queue, std::filesystem::path folder, Hooks hooks)
    : queue_(std::move(queue)), folder_(std::move(folder)), hooks_(std::move(hooks)) {}

FileReceiver::~FileReceiver() = default;

void FileReceiver::handle(MessageType type, const Bytes& payload, StreamTarget& session) {
    VEL_ON_QUEUE(*queue_);
    switch (type) {
        case MessageType::fileOffer: offer(payload, session); return;
        case MessageType::fileChunk: chunk(payload, session); return;
        case MessageType::fileEnd: end(payload, session); return;
        default: return;
    }
}

void FileReceiver::discard(StreamTarget& session) {
    VEL_ON_QUEUE(*queue_);
    // Each partial file removes itself as its transfer goes.
    open_.erase(&session);
}

void FileReceiver::offer(const Bytes& payload, StreamTarget& session) {
    const auto offered = VelJSON::tryDecode<FileOffer>(payload);
    if (!offered) return;
    auto& transfers = open_[&session];
    // A number reused while its transfer is open would otherwise leave the
    // first partial file behind: the old transfer ends here, unsaved.
    transfers.erase(offered->id);

    const auto size = static_cast<std::uint64_t>(offered->size);
    if (size > largestSize || transfers.size() >= maxOpenPerSession) {
        answer(session, offered->id, false, tooLarge);
        return;
    }
    auto name = DownloadName::from(offered->name);
    try {
        auto file = PartialFile::create(folder_);
        const auto free = hooks_.freeSpace ? hooks_.freeSpace() : file.freeSpace();
        const auto needed = size + stillAwaited();
        if (free < needed) {
            hooks_.log("not saving " + Log::escaped(name.numbered(1)) + ": " + std::to_string(needed) +
                       " bytes needed, " + std::to_string(free) + " free in " + Log::escaped(folder_.string()));
            answer(session, offered->id, false, cannotWrite);
            return;
        }
        transfers.emplace(offered->id, Transfer{std::move(file), std::move(name), offered->size});
    } catch (const FileWriteError& error) {
        hooks_.log("cannot receive " + Log::escaped(name.numbered(1)) + " in " + Log::escaped(folder_.string()) +
                   ": " + error.description());
        answer(session, offered->id, false, cannotWrite);
    }
}

void FileReceiver::chunk(const Bytes& payload, StreamTarget& session) {
    if (payload.size() < 4) return;
    const auto id = ByteReader(payload).u32();
    const auto found = open_.find(&session);
    if (found == open_.end()) return;
    auto& transfers = found->second;
    const auto entry = transfers.find(id);
    if (entry == transfers.end()) return;
    auto& transfer = entry->second;
    const auto data = ByteSpan(payload).subspan(4);

    transfer.received += static_cast<std::int64_t>(data.size());
    if (transfer.received > transfer.expected) {
        transfers.erase(entry);
        answer(session, id, false, overrun);
        return;
    }
    try {
        transfer.file.append(data);
    } catch (const FileWriteError& error) {
        hooks_.log("cannot write " + Log::escaped(transfer.name.numbered(1)) + ": " + error.description());
        transfers.erase(entry);
        answer(session, id, false, cannotWrite);
    }
}

void FileReceiver::end(const Bytes& payload, StreamTarget& session) {
    if (payload.size() < 4) return;
    const auto id = FileEnd::decode(payload);
    const auto found = open_.find(&session);
    if (found == open_.end()) return;
    const auto entry = found->second.find(id);
    if (entry == found->second.end()) return;
    auto transfer = std::move(entry->second);
    found->second.erase(entry);

    if (transfer.received != transfer.expected) {
        answer(session, id, false, incomplete);
        return;
    }
    try {
        const auto saved = transfer.file.save(transfer.name);
        hooks_.log("received " + Log::escaped(saved) + " (" + std::to_string(transfer.received) + " bytes)");
        if (hooks_.saved) hooks_.saved(saved);
        answer(session, id, true, saved);
    } catch (const FileWriteError& error) {
        hooks_.log("cannot save " + Log::escaped(transfer.name.numbered(1)) + ": " + error.description());
        answer(session, id, false, cannotWrite);
    }
}

void FileReceiver::answer(StreamTarget& session, std::uint32_t id, bool ok, const std::string& detail) {
    session.send(MessageType::fileResult, VelJSON::encode(FileResult{id, ok, detail}));
}

std::uint64_t FileReceiver::stillAwaited() const {
    std::uint64_t total = 0;
    for (const auto& [session, transfers] : open_) {
        for (const auto& [id, transfer] : transfers) total += static_cast<std::uint64_t>(transfer.expected - transfer.received);
    }
    return total;
}

}  // namespace vel
