/*
 * Answers lookups from the copy in memory and passes every change through inStore(), which runs it
 * on the store queue, reads the full list back and returns to the engine queue. There apply()
 * swaps in that list and may call onChanged_, and then the caller's done runs. removing_ keeps
 * phones out of the copy while their removal is pending, because lists read before it may still
 * arrive.
 */
#include "host/engine/pairing/PairedDeviceBook.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/protocol/secure/CryptoPrimitives.hpp"

#include <algorithm>
#include <chrono>

namespace vel {

// The constructor is private so that a shared pointer owns each book, which weak_from_this() in
// inStore() relies on.
std::shared_ptr<PairedDeviceBook> PairedDeviceBook::make(std::shared_ptr<Queue> queue,
                                                         std::shared_ptr<Queue> storeQueue,
                                                         std::shared_ptr<PairingStore> store,
                                                         std::vector<PairedDevice> devices) {
    return std::shared_ptr<PairedDeviceBook>(
        new PairedDeviceBook(std::move(queue), std::move(storeQueue), std::move(store), std::move(devices)));
}

PairedDeviceBook::PairedDeviceBook(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> storeQueue,
                                   std::shared_ptr<PairingStore> store, std::vector<PairedDevice> devices)
    : queue_(std::move(queue)),
      storeQueue_(std::move(storeQueue)),
      store_(std::move(store)),
      devices_(std::move(devices)) {}

// The reference shows later changes too; iterators and elements taken from it may not survive the
// next remove() or apply().
const std::vector<PairedDevice>& PairedDeviceBook::devices() const {
    VEL_ON_QUEUE(*queue_);
    return devices_;
}

std::optional<PairedDevice> PairedDeviceBook::find(const std::string& deviceID) const {
    VEL_ON_QUEUE(*queue_);
    for (const auto& device : devices_) {
        if (device.deviceID == deviceID) return device;
    }
    return std::nullopt;
}

void PairedDeviceBook::save(PairedDevice device, Done done) {
    VEL_ON_QUEUE(*queue_);
    inStore(
        [device = std::move(device)](PairingStore& store) mutable {
            // The secret leaves this copy whatever the store said.
            struct Wipe {
                Bytes& secret;
                ~Wipe() { crypto::wipe(secret); }
            } wipe{device.secret};
            store.upsert(device);
            return true;
        },
        std::move(done), std::nullopt);
}

void PairedDeviceBook::recordSeen(const std::string& deviceID, const std::string& name, Done done) {
    VEL_ON_QUEUE(*queue_);
    // Taken before the hop, so the time is when the phone was seen, however long the store queue
    // is busy.
    const auto seen = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    inStore(
        [deviceID, name, seen](PairingStore& store) {
            // Read again here: the phone may have been removed meanwhile.
            auto devices = store.pairedDevices();
            const auto found = std::find_if(devices.begin(), devices.end(),
                                            [&](const PairedDevice& d) { return d.deviceID == deviceID; });
            // False means no change is announced, though the list read back still replaces the
            // copy.
            if (found == devices.end()) return false;
            auto device = *found;
            device.lastSeen = seen;
            device.deviceName = name;
            store.upsert(device);
            return true;
        },
        std::move(done), std::nullopt);
}

void PairedDeviceBook::remove(const std::string& deviceID, Done done) {
    VEL_ON_QUEUE(*queue_);
    // Counted, not flagged: with two removals of one phone under way the count is 2, the first
    // answer leaves 1 and the phone stays hidden, and the second erases the entry.
    ++removing_[deviceID];
    std::erase_if(devices_, [&](const PairedDevice& d) { return d.deviceID == deviceID; });
    inStore(
        [deviceID](PairingStore& store) {
            store.removeDevice(deviceID);
            return true;
        },
        std::move(done), deviceID);
}

void PairedDeviceBook::inStore(std::function<bool(PairingStore&)> change, Done done,
                               std::optional<std::string> removing) {
    std::weak_ptr<PairedDeviceBook> weak = weak_from_this();
    // The task shares ownership of the store and the queue, so a change still reaches the store
    // after the book is gone; only the copy's update and done are dropped.
    storeQueue_->async([weak, store = store_, queue = queue_, change = std::move(change), done = std::move(done),
                        removing = std::move(removing)] {
        bool saved = false;
        try {
            saved = change(*store);
        } catch (const Error&) {
            // The store has said why; the list below shows what it holds.
        }
        auto stored = store->pairedDevices();
        queue->async([weak, saved, stored = std::move(stored), done, removing]() mutable {
            auto book = weak.lock();
            if (!book) return;
            if (removing) {
                // Lowered before apply(), so the answer to the last removal isn't filtered: if the
                // store failed to remove the phone, it comes back into the copy.
                if (--book->removing_[*removing] == 0) book->removing_.erase(*removing);
            }
            book->apply(std::move(stored), saved || removing.has_value());
            if (done) done(saved);
        });
    });
}

void PairedDeviceBook::apply(std::vector<PairedDevice> stored, bool announce) {
    // Removals still on their way to the disk stay removed here.
    std::erase_if(stored, [&](const PairedDevice& d) { return removing_.count(d.deviceID) > 0; });
    devices_ = std::move(stored);
    if (announce && onChanged_) onChanged_(devices_);
}

}  // namespace vel
