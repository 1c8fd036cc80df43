#pragma once

#include "kit/base/Queue.hpp"
#include "kit/protocol/pairing/PairedDevice.hpp"
#include "kit/protocol/pairing/PairingStore.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// The paired phones as the engine sees them: a copy in memory that the
// engine queue reads without touching the disk, kept in step with the
// pairing store, whose reads and writes (each synced to disk) run on a
// store queue of their own. Every change hops back to the engine queue with
// the store's list after it, which then replaces the copy.
//
// Lives on the engine queue; the store queue only ever runs the store's
// calls. A failed save or removal leaves the copy as the store has it and
// reports false (the store logs why).
class PairedDeviceBook : public std::enable_shared_from_this<PairedDeviceBook> {
public:
    using Changed = std::function<void(const std::vector<PairedDevice>& devices)>;
    using Done = std::function<void(bool saved)>;

    // `devices` is the store's list as read at start-up.
    static std::shared_ptr<PairedDeviceBook> make(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> storeQueue,
                                                  std::shared_ptr<PairingStore> store,
                                                  std::vector<PairedDevice> devices);

    const std::vector<PairedDevice>& devices() const;
    std::optional<PairedDevice> find(const std::string& deviceID) const;

    // Adds or replaces a pairing; `done` runs on the engine queue once the
    // store has it (or has refused it), after the copy changed.
    void save(PairedDevice device, Done done);
    // Notes that a paired phone was seen under `name` now; a phone removed
    // meanwhile stays removed.
    void recordSeen(const std::string& deviceID, const std::string& name, Done done);
    // The phone is forgotten at once here, so it cannot open another
    // session while the store catches up.
    void remove(const std::string& deviceID, Done done);

    // Called on the engine queue after each save that reached the store and
    // after each removal, failed or not.
    void setOnChanged(Changed onChanged) { onChanged_ = std::move(onChanged); }

private:
    PairedDeviceBook(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> storeQueue,
                     std::shared_ptr<PairingStore> store, std::vector<PairedDevice> devices);
    // Runs `change` on the store queue, then brings its verdict and the
    // store's list back here.
    void inStore(std::function<bool(PairingStore&)> change, Done done, std::optional<std::string> removing);
    void apply(std::vector<PairedDevice> stored, bool announce);

    std::shared_ptr<Queue> queue_;
    std::shared_ptr<Queue> storeQueue_;
    std::shared_ptr<PairingStore> store_;
    std::vector<PairedDevice> devices_;
    // Removals handed to the store and not yet answered, by device.
    std::map<std::string, int> removing_;
    Changed onChanged_;
};

}  // namespace vel
