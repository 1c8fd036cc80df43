#pragma once

#include "host/engine/files/FileTransfers.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "host/engine/session/PhoneLink.hpp"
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

// Files the streaming phone sends. The engine queue only hands each
// fileOffer, fileChunk and fileEnd over to the files queue, in the order
// they came, and sends the answers the files queue's `FileTransfers` gives
// back, so a 20 GB file written and flushed there never stands between the
// phone's touches and the host. A phone whose chunks wait unwritten beyond
// `heldAbove` bytes has its messages held until they are below
// `releasedBelow` again: its connection stops reading, and the memory the
// waiting chunks take stays bounded however slow the disk is. What it does
// is logged, and the last file saved shown, through the engine's link.
// Lives on the engine queue and is owned by the engine; every session it
// has seen a file message from must be discarded before that session goes.
class FileReceiver {
public:
    static constexpr std::size_t heldAbove = 32 << 20;
    static constexpr std::size_t releasedBelow = 8 << 20;

    // Files queue: the free bytes of the folder's file system.
    using FreeSpace = std::function<std::uint64_t()>;

    // Without `freeSpace` the file system itself is asked (tests set it).
    // The hidden partial files a killed host left in the folder are removed
    // first, on the files queue.
    FileReceiver(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> filesQueue, std::filesystem::path folder,
                 EngineLink& link, FreeSpace freeSpace = {});
    // Unfinished files are removed on the files queue, after what is queued
    // there; nothing more is answered.
    ~FileReceiver();

    // One fileOffer, fileChunk or fileEnd of `session`; the payload moves on
    // to the files queue as it is.
    void handle(MessageType type, Bytes payload, PhoneLink& session);
    // The session closed: its unfinished files go, unanswered. `dropped`
    // runs on the engine queue once they are gone from the folder: at once
    // when the session had none, else after what is queued before them.
    void discard(PhoneLink& session, std::function<void()> dropped = {});

    const std::filesystem::path& folder() const { return folder_; }

private:
    struct Phone {
        std::uint64_t number;
        PhoneLink* target;
        // Chunk bytes handed to the files queue and not yet written there.
        std::size_t waiting = 0;
        bool held = false;
    };
    // The engine queue's half, which the files queue's reports reach only
    // while the receiver lives.
    struct Phones {
        explicit Phones(std::shared_ptr<EngineLink> link) : link(std::move(link)) {}
        std::shared_ptr<EngineLink> link;
        std::uint64_t lastNumber = 0;
        std::map<const PhoneLink*, Phone> byTarget;

        Phone* find(std::uint64_t number);
        void answer(std::uint64_t number, const FileResult& result);
        void written(std::uint64_t number, std::size_t bytes);
    };

    std::shared_ptr<Queue> queue_;
    std::shared_ptr<Queue> filesQueue_;
    std::filesystem::path folder_;
    std::shared_ptr<Phones> phones_;
    std::shared_ptr<FileTransfers> transfers_;
};

}  // namespace vel
