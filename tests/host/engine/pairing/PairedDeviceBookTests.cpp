// The paired phones in memory, with the store's disk work on a queue of
// its own: the engine never waits for it.

#include "tests/host/engine/MediaFixture.hpp"
#include "tests/host/engine/streaming/FakeStreamTarget.hpp"

#include "host/engine/pairing/PairedDeviceBook.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/protocol/messages/HostInfo.hpp"

#include <gtest/gtest.h>

#include <condition_variable>

using namespace vel;
using namespace vel::testing;

namespace {

// A file store whose writes wait while the gate is closed, or fail.
class GatedSecretStore final : public SecretStore {
public:
    explicit GatedSecretStore(std::filesystem::path folder) : files_(std::move(folder)) {}

    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    // Wakes the waiting writers after the lock is released, so that they do not run straight into
    // it.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void failWrites(bool fail) {
        std::lock_guard lock(mutex_);
        fail_ = fail;
    }
    // Can be read while a write is stuck, because waiting on the condition releases the mutex.
    int waitingWrites() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

    // Reads skip the gate, so the store can still be read while its writes are held or failing.
    FileRead load(const std::string& key, std::size_t maxSize) override { return files_.load(key, maxSize); }
    void save(const std::string& key, ByteSpan value) override {
        pass();
        files_.save(key, value);
    }
    void remove(const std::string& key) override {
        pass();
        files_.remove(key);
    }

private:
    // With the gate open, the count goes up and down under one lock, so a reader of waitingWrites
    // sees only writers that are really held. Failure is checked after the wait and thrown before
    // the file store is touched, so a refused write leaves the disk as it was.
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.wait(lock, [&] { return open_; });
        --waiting_;
        if (fail_) throw Error("the disk is full");
    }

    FileSecretStore files_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    bool fail_ = false;
    int waiting_ = 0;
};

// Secret and pairing date are the same for every device, so two of them differ only in id and
// name.
PairedDevice device(const std::string& id, const std::string& name = "Phone") {
    return {id, name, Bytes(32, 7), Date{std::chrono::seconds(1'700'000'000)}, std::nullopt};
}

struct Book {
    TempFolder folder;
    std::shared_ptr<GatedSecretStore> secrets = std::make_shared<GatedSecretStore>(folder.path);
    std::shared_ptr<PairingStore> store = std::make_shared<PairingStore>(secrets);
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    std::shared_ptr<ManualQueue> storeQueue = std::make_shared<ManualQueue>("velmora.store");
    std::shared_ptr<PairedDeviceBook> book;
    std::vector<std::vector<PairedDevice>> announced;

    explicit Book(std::vector<PairedDevice> initial = {}) {
        // The initial phones go through the store before the book exists, and the callback is set
        // last, so announced holds only what changes afterwards.
        for (const auto& d : initial) store->upsert(d);
        book = PairedDeviceBook::make(queue, storeQueue, store, store->pairedDevices());
        book->setOnChanged([this](const std::vector<PairedDevice>& devices) { announced.push_back(devices); });
    }
    void settle() {
        while (queue->runUntilIdle() + storeQueue->runUntilIdle() > 0) {
        }
    }
    std::vector<std::string> ids() {
        std::vector<std::string> result;
        // The devices are read on the engine queue and the store queue is left alone, so a test
        // can see the book while a write is still pending.
        onQueue(*queue, [&] {
            for (const auto& d : book->devices()) result.push_back(d.deviceID);
        });
        return result;
    }
};

}  // namespace

TEST(PairedDeviceBook, aSaveCountsOnceTheStoreHasIt) {
    Book b({device("a")});
    // Empty until the callback runs, which tells "no answer yet" apart from a refusal.
    std::optional<bool> saved;
    onQueue(*b.queue, [&] { b.book->save(device("b"), [&](bool ok) { saved = ok; }); });
    // The store has not run: nothing is claimed yet.
    EXPECT_FALSE(saved);
    EXPECT_EQ(b.ids(), std::vector<std::string>{"a"});
    b.settle();
    EXPECT_EQ(saved, true);
    EXPECT_EQ(b.ids(), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(b.announced.size(), 1u);
    EXPECT_EQ(b.announced[0], b.store->pairedDevices());

    // A save the store refuses is reported and leaves the copy as stored.
    b.secrets->failWrites(true);
    onQueue(*b.queue, [&] { b.book->save(device("c"), [&](bool ok) { saved = ok; }); });
    b.settle();
    EXPECT_EQ(saved, false);
    EXPECT_EQ(b.ids(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(b.announced.size(), 1u);
}

TEST(PairedDeviceBook, aRemovedPhoneIsGoneAtOnceAndComesBackOnlyWhenTheStoreKeptIt) {
    Book b({device("a"), device("b")});
    onQueue(*b.queue, [&] { b.book->remove("a", nullptr); });
    // The store queue has not run yet: the phone left the copy in memory first.
    EXPECT_EQ(b.ids(), std::vector<std::string>{"b"});
    // A visit noted before the removal reaches the disk does not bring it back.
    onQueue(*b.queue, [&] { b.book->recordSeen("a", "Renamed", nullptr); });
    b.settle();
    EXPECT_EQ(b.ids(), std::vector<std::string>{"b"});
    EXPECT_EQ(b.store->pairedDevices().size(), 1u);

    b.secrets->failWrites(true);
    onQueue(*b.queue, [&] { b.book->remove("b", nullptr); });
    // Gone from memory although the write is bound to fail; that becomes known only once the store
    // queue runs.
    EXPECT_TRUE(b.ids().empty());
    b.settle();
    // The store still has it, and the user is shown so.
    EXPECT_EQ(b.ids(), std::vector<std::string>{"b"});
    EXPECT_EQ(b.announced.back(), b.store->pairedDevices());
}

// A phone's session start sends its hostInfo and first frame while the
// store's write of the visit is still stuck on the disk.
TEST(PairedDeviceBook, aSessionStartWaitsForNoDiskWrite) {
    // A real thread rather than a manual queue: the closed gate blocks whoever writes, and on a
    // manual queue that would be the test itself.
    auto storeQueue = std::make_shared<SerialQueue>("velmora.store");
    std::shared_ptr<GatedSecretStore> secrets;
    EncoderProbe probe;
    SessionFixture f(HostConfig{}, [&](SessionFixture& s) {
        secrets = std::make_shared<GatedSecretStore>(s.storeFolder());
        probe.install([&](HostEngine::Services& services) {
            services.storeQueue = storeQueue;
            services.secretStore = secrets;
        })(s);
    });
    ASSERT_TRUE(f.waitForWarmUp());
    const auto paired = device(VelCrypto::newID(), "Test Phone");
    bool saved = false;
    f.queue->async([&] { f.engine->pairings().save(paired, [&](bool ok) { saved = ok; }); });
    // The pairing has to be on disk before the gate closes, or this save would be the one that
    // gets stuck.
    ASSERT_TRUE(f.settleUntil([&] { return saved; }));

    secrets->close();
    auto phone = f.connect("192.168.1.30", paired.deviceID);
    phone->startSession(paired.secret);
    f.settle();
    phone->sendJSON(MessageType::clientHello, streamRequest());
    f.settle();
    EXPECT_EQ(phone->count(MessageType::hostInfo), 1u);
    show(f, probe, TestPatternGenerator(320, 200).nextFrame());
    EXPECT_EQ(phone->count(MessageType::videoFrame), 1u);
    // The visit is written once the disk lets it.
    EXPECT_TRUE(f.settleUntil([&] { return secrets->waitingWrites() == 1; }));
    // The published state does not run ahead of the disk: the visit shows only after the write has
    // gone through.
    EXPECT_FALSE(f.engine->state.get().pairedDevices.front().lastSeen);
    secrets->open();
    EXPECT_TRUE(f.settleUntil([&] { return f.engine->state.get().pairedDevices.front().lastSeen.has_value(); }));
    // Waits for the work already queued on the store's thread, so that it is over before the
    // test's locals go.
    storeQueue->sync([] {});
}
