/*
 * Carries file messages from the engine queue to the files queue and brings the results back.
 * handle() gives each session a number, and only that number crosses over, so the files queue
 * never touches a session pointer. Results and written byte counts return as engine queue tasks
 * that look the number up in Phones; if the session was discarded or the receiver is gone, they
 * find nothing. The byte counts drive the holding and releasing of a session's messages.
 */
#include "host/engine/files/FileReceiver.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/base/VelJSON.hpp"

namespace vel {

FileReceiver::FileReceiver(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> filesQueue,
                           std::filesystem::path folder, EngineLink& link, FreeSpace freeSpace)
    : queue_(std::move(queue)), filesQueue_(std::move(filesQueue)), folder_(std::move(folder)),
      phones_(std::make_shared<Phones>(link.keep())) {
    FileTransfers::Hooks disk;
    disk.log = [link = link.keep()](const std::string& line) { link->log(line); };
    disk.freeSpace = std::move(freeSpace);
    // Called on the files queue, so it only posts. The weak reference is locked on the engine
    // queue, where Phones is used, and fails once the receiver is destroyed.
    disk.answer = [queue = queue_, weak = std::weak_ptr<Phones>(phones_)](std::uint64_t phone, const FileResult& result) {
        queue->async([weak, phone, result] {
            if (auto phones = weak.lock()) phones->answer(phone, result);
        });
    };
    transfers_ = std::make_shared<FileTransfers>(*filesQueue_, folder_, std::move(disk));
    // What a killed host left is looked for once, where the folder's disk
    // holds up nothing but this host's own transfers, which come after it.
    filesQueue_->async([transfers = transfers_] { transfers->removeAbandoned(); });
}

FileReceiver::~FileReceiver() {
    // The last reference goes on the files queue, behind the writes queued
    // there, so the partial files are removed where they are written.
    filesQueue_->async([transfers = std::move(transfers_)]() mutable { transfers.reset(); });
}

void FileReceiver::handle(MessageType type, Bytes payload, PhoneLink& session) {
    VEL_ON_QUEUE(*queue_);
    // Other types leave before a number is assigned, so discard() can finish at once for a session
    // that sent no file message.
    if (type != MessageType::fileOffer && type != MessageType::fileChunk && type != MessageType::fileEnd) return;
    auto found = phones_->byTarget.find(&session);
    if (found == phones_->byTarget.end())
        found = phones_->byTarget.emplace(&session, Phone{++phones_->lastNumber, &session}).first;
    auto& phone = found->second;
    const auto number = phone.number;

    if (type != MessageType::fileChunk) {
        filesQueue_->async([transfers = transfers_, type, number, payload = std::move(payload)] {
            if (type == MessageType::fileOffer) transfers->offer(number, payload);
            else transfers->end(number, payload);
        });
        return;
    }
    // Read before the payload is moved away; the same figure is later subtracted in written().
    const auto size = payload.size();
    phone.waiting += size;
    // With two limits the hold does not flicker: it starts above 33,554,432 waiting bytes and ends
    // below 8,388,608, and between them the current state stays. `held` keeps the calls to
    // holdMessages paired.
    if (phone.waiting > heldAbove && !phone.held) {
        phone.held = true;
        session.holdMessages(true);
    }
    filesQueue_->async([transfers = transfers_, number, payload = std::move(payload), size, queue = queue_,
                        weak = std::weak_ptr<Phones>(phones_)] {
        transfers->chunk(number, payload);
        // Reported even when the chunk was refused or its transfer is unknown, since its memory is
        // done with either way; otherwise `waiting` would never fall and the phone could stay
        // held.
        queue->async([weak, number, size] {
            if (auto phones = weak.lock()) phones->written(number, size);
        });
    });
}

void FileReceiver::discard(PhoneLink& session, std::function<void()> dropped) {
    VEL_ON_QUEUE(*queue_);
    const auto found = phones_->byTarget.find(&session);
    if (found == phones_->byTarget.end()) {
        if (dropped) dropped();
        return;
    }
    // Queued behind the session's earlier chunks, so none of them can arrive after its transfers
    // are dropped.
    filesQueue_->async([transfers = transfers_, number = found->second.number, queue = queue_,
                        weak = std::weak_ptr<Phones>(phones_), dropped = std::move(dropped)]() mutable {
        transfers->discard(number);
        if (!dropped) return;
        queue->async([weak, dropped = std::move(dropped)] {
            if (weak.lock()) dropped();
        });
    });
    // Erased now rather than after the disk work, because the session may be destroyed once this
    // returns; answers still on their way then find no target.
    phones_->byTarget.erase(found);
}

FileReceiver::Phone* FileReceiver::Phones::find(std::uint64_t number) {
    // The map is keyed by session, so finding a number means walking it.
    for (auto& [target, phone] : byTarget) {
        if (phone.number == number) return &phone;
    }
    return nullptr;
}

void FileReceiver::Phones::answer(std::uint64_t number, const FileResult& result) {
    // The file is in the folder whether or not its phone is still there.
    if (result.ok) {
        link->publish([name = result.detail](EngineState& shown) { shown.lastReceivedFile = name; });
    }
    if (auto* phone = find(number)) phone->target->send(MessageType::fileResult, VelJSON::encode(result));
}

void FileReceiver::Phones::written(std::uint64_t number, std::size_t bytes) {
    auto* phone = find(number);
    if (!phone) return;
    // Cannot go below zero: each chunk takes off exactly what handle() added for it.
    phone->waiting -= bytes;
    if (phone->held && phone->waiting < releasedBelow) {
        phone->held = false;
        phone->target->holdMessages(false);
    }
}

}  // namespace vel
