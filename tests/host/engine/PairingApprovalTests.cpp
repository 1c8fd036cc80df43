/*
 * Runs a host engine with phones that ask to pair, and checks four outcomes against each other:
 * the result the phone gets, the records in paired-devices.json, the state the engine publishes
 * and the lines it logs. startPairing connects a phone and finds the request it raised in
 * pendingPairings; a test then answers it through respond, lets it run out, or has the
 * configuration approve it. Time moves only when a test advances the fixture's clock, and the work
 * an action sets off has to settle before its effects are checked.
 */
#include "tests/host/engine/SessionFixture.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/protocol/pairing/PairingStore.hpp"
#include "kit/protocol/messages/PairingResult.hpp"
#include "tests/support/FileBytes.hpp"
#include "tests/support/StandIns.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

// The phone is owned here, so resetting it is how a test makes a phone walk away. The request
// stays empty when none is left waiting, as after a refusal or an automatic approval.
struct Pairing {
    std::unique_ptr<TestPhone> phone;
    std::optional<PairingRequest> request;
};

Pairing startPairing(SessionFixture& f, std::string deviceID = VelCrypto::newID(), std::string name = "Test Phone") {
    Pairing p;
    // A copy taken before the phone connects, since requests from other phones may already be
    // waiting and must not be taken for this one's.
    const auto before = f.engine->state.get().pendingPairings;
    p.phone = f.connect("192.168.1.30", std::move(deviceID), std::move(name));
    p.phone->startPairing();
    f.settle();
    // The request this phone raised, when one is waiting.
    for (const auto& request : f.engine->state.get().pendingPairings) {
        // Matched by request id, not by name or device, so that two phones with the same name are
        // still told apart.
        const auto known = std::find_if(before.begin(), before.end(),
                                        [&](const PairingRequest& r) { return r.id == request.id; });
        if (known == before.end()) p.request = request;
    }
    return p;
}

std::vector<PairedDevice> storedDevices(const SessionFixture& f) {
    // Reads the file itself rather than the engine's state, so a pairing that was published but
    // not written shows up as a difference. No file counts as no devices.
    const auto bytes = fileBytes(f.storeFolder() / "paired-devices.json");
    return bytes ? VelJSON::decode<std::vector<PairedDevice>>(*bytes) : std::vector<PairedDevice>{};
}

// Refusals are compared as whole values, so one that carried a host id or a secret along with its
// reason would fail the test too.
const PairingResult declined{false, "", "Test Mac", {}, std::nullopt, "Pairing was declined on the computer", std::nullopt};
// Nobody declined a request that ran out, and the phone is told so.
const PairingResult expired{false,        "", "Test Mac", {}, std::nullopt,
                            "No one answered the pairing request on the computer within 90 seconds", std::nullopt};
const PairingResult notSaved{false, "", "Test Mac", {}, std::nullopt, "The computer couldn't save the pairing",
                             std::nullopt};

}  // namespace

// Every case gets a fresh host and differs only in its remote access settings. These may change
// the relay in the result and nothing else, so all the other checks are the same for each case.
TEST(PairingApproval, anApprovedRequestStoresAndHandsOverANewSecret) {
    struct Case {
        const char* name;
        std::function<void(SessionFixture&)> settings;
        std::optional<RelayEndpoint> relay;
    };
    const Case cases[] = {
        // The build's placeholder is no relay: no phone is sent there.
        {"remote access on, no relay set", nullptr, std::nullopt},
        {"own relay",
         [](SessionFixture& f) {
             // The blanks in front and the newline behind must be dropped before the text is
             // split: the result carries the host relay.example.org and the port 9000.
             f.engine->set(settings::relayAddress, "  relay.example.org:9000\n");
         },
         RelayEndpoint{"relay.example.org", 9000}},
        {"relay text that does not parse", [](SessionFixture& f) { f.engine->set(settings::relayAddress, "relay.example.org:x"); },
         std::nullopt},
        {"remote access off", [](SessionFixture& f) { f.engine->set(settings::remoteAccess, false); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SessionFixture f;
        // The first case has no function, and calling an empty std::function throws.
        if (c.settings) c.settings(f);
        f.settle();
        auto p = startPairing(f, "phone-1");
        ASSERT_TRUE(p.request) << c.name;
        EXPECT_EQ(p.request->deviceName, "Test Phone");
        // The host and the phone must show the same code, or a person comparing the two could not
        // tell that they belong together.
        EXPECT_EQ(p.request->code, p.phone->channel->pairingCode());
        EXPECT_TRUE(f.log.contains("pairing request from 'Test Phone', code " + p.request->code));
        // Until someone answers, the phone hears no result, neither yes nor no.
        EXPECT_EQ(p.phone->count(MessageType::pairingResult), 0u);

        p.request->respond(true);
        f.settle();
        EXPECT_TRUE(f.engine->state.get().pendingPairings.empty()) << c.name;
        const auto result = p.phone->lastJSON<PairingResult>(MessageType::pairingResult);
        ASSERT_TRUE(result) << c.name;
        EXPECT_TRUE(result->accepted);
        EXPECT_EQ(result->hostID, f.engine->identity().hostID);
        EXPECT_EQ(result->hostName, "Test Mac");
        EXPECT_EQ(result->secret.size(), 32u);
        EXPECT_EQ(result->relay, c.relay) << c.name;
        EXPECT_FALSE(result->reason);
        EXPECT_FALSE(result->publicAddress);
        const auto stored = storedDevices(f);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].deviceID, "phone-1");
        EXPECT_EQ(stored[0].deviceName, "Test Phone");
        // Both sides must hold the same secret, because it is what the phone opens its later
        // sessions with.
        EXPECT_EQ(stored[0].secret, result->secret);
        // Pairing alone does not count as having been seen.
        EXPECT_FALSE(stored[0].lastSeen);
        EXPECT_EQ(f.engine->state.get().pairedDevices, stored);
        EXPECT_TRUE(f.log.contains("paired with 'Test Phone'"));
        // A phone that does not end its pairing channel has it ended for
        // it, without a bye that would stand in for the result.
        f.advance(0.2);
        // The channel is still open 0.2 s after the answer and closed at 0.3 s. The delay leaves
        // the phone time to read the result and end the channel itself.
        EXPECT_FALSE(p.phone->isClosed()) << c.name;
        f.advance(0.1);
        EXPECT_TRUE(p.phone->isClosed()) << c.name;
        EXPECT_FALSE(p.phone->byeReason()) << c.name;
        EXPECT_TRUE(f.engine->sessions().empty()) << c.name;
    }
}

// Strangers on the network cannot hold pairing channels open: few requests
// wait at once, one per phone, and every answer ends its channel.
TEST(PairingApproval, fewRequestsWaitAndEveryAnswerEndsItsChannel) {
    SessionFixture f;
    std::vector<Pairing> waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(startPairing(f, "phone-" + std::to_string(i), "Phone " + std::to_string(i)));
        // Each request must be waiting before the next phone comes, since the checks below rely on
        // the order phone-0 to phone-3.
        ASSERT_TRUE(waiting.back().request) << i;
        f.settle();
    }
    ASSERT_EQ(f.engine->state.get().pendingPairings.size(), 4u);

    // A fifth is refused at once, not as declined but for the waiting
    // ones, which the host says; its channel ends.
    auto fifth = startPairing(f, "phone-4", "Phone 4");
    // The four that wait keep their places; a newcomer does not push out the oldest.
    EXPECT_EQ(f.engine->state.get().pendingPairings.size(), 4u);
    EXPECT_EQ(fifth.phone->lastJSON<PairingResult>(MessageType::pairingResult),
              (PairingResult{false, "", "Test Mac", {}, std::nullopt,
                             "Too many pairing requests are waiting on the computer; try again later", std::nullopt}));
    EXPECT_EQ(f.log.countContaining("refused the pairing request from 'Phone 4': 4 requests are already waiting"), 1u);
    f.advance(0.3);
    EXPECT_TRUE(fifth.phone->isClosed());

    // The same phone again replaces its earlier request.
    auto again = startPairing(f, "phone-0", "Phone 0 again");
    // Long enough for the delayed close, which comes between 0.2 and 0.3 s after an answer.
    f.advance(0.3);
    // The replaced request is answered as declined, on the earlier channel, although nobody
    // pressed anything.
    EXPECT_EQ(waiting[0].phone->lastJSON<PairingResult>(MessageType::pairingResult), declined);
    EXPECT_TRUE(waiting[0].phone->isClosed());
    auto pending = f.engine->state.get().pendingPairings;
    ASSERT_EQ(pending.size(), 4u);
    // The replacement joins at the end, so the list now reads phone-1, phone-2, phone-3, phone-0.
    // It got in while four were waiting because its own earlier request made the room.
    EXPECT_EQ(pending.back().deviceName, "Phone 0 again");
    EXPECT_FALSE(again.phone->isClosed());

    // A phone that walks away makes room for another.
    waiting[1].phone.reset();
    // The host has to notice the lost channel before the next phone asks; otherwise four would
    // still be waiting and phone-5 would be refused.
    f.settle();
    auto later = startPairing(f, "phone-5");
    // No message at all means no refusal: this request is waiting.
    EXPECT_TRUE(later.phone->messages().empty());
    EXPECT_EQ(f.engine->state.get().pendingPairings.size(), 4u);

    // The expiry and the user's answer end their channels too.
    pending = f.engine->state.get().pendingPairings;
    // With phone-1 gone and phone-5 added, the list is phone-2, phone-3, phone-0, phone-5. The
    // first two entries are therefore waiting[2] and waiting[3], whose channels are checked below.
    pending[0].respond(false);
    pending[1].respond(true);
    f.settle();  // the approval waits for the store
    f.advance(0.3);
    EXPECT_TRUE(waiting[2].phone->isClosed());
    EXPECT_TRUE(waiting[3].phone->isClosed());
    // The youngest request, from phone-5, has already waited 0.3 s, so this brings it to 90.3 s:
    // past the expiry at 90 s and with 0.3 s left for the delayed close.
    f.advance(90);
    EXPECT_TRUE(f.engine->state.get().pendingPairings.empty());
    EXPECT_TRUE(again.phone->isClosed());
    EXPECT_TRUE(later.phone->isClosed());
    EXPECT_TRUE(f.engine->sessions().empty());
}

// Each case answers one request in its own way, and the phone must end up with exactly one result.
// The store has to agree with it: one record after an approval, none otherwise.
TEST(PairingApproval, onlyTheFirstAnswerCounts) {
    struct Case {
        const char* name;
        std::function<void(SessionFixture&, const PairingRequest&)> answer;
        std::optional<PairingResult> expected;  // none: approved
    };
    const Case cases[] = {
        {"approve twice",
         [](SessionFixture& f, const PairingRequest& r) {
             // The second answer comes without settling in between, while the first approval is
             // still waiting for the store.
             r.respond(true);
             r.respond(true);
             f.settle();
         },
         std::nullopt},
        {"approve then decline",
         [](SessionFixture& f, const PairingRequest& r) {
             // Here the approval is carried through first, so the late decline meets a finished
             // pairing and must not undo it.
             r.respond(true);
             f.settle();
             r.respond(false);
         },
         std::nullopt},
        {"decline then approve",
         [](SessionFixture&, const PairingRequest& r) {
             // A decline is final from the moment it is given: the approval right behind it must
             // not store anything.
             r.respond(false);
             r.respond(true);
         },
         declined},
        {"left for 90 s, approved late",
         [](SessionFixture& f, const PairingRequest& r) {
             // The two steps enclose the expiry: at 89.9 s the request still waits, at 90.1 s it
             // is gone.
             f.advance(89.9);
             EXPECT_EQ(f.engine->state.get().pendingPairings.size(), 1u);
             f.advance(0.2);
             EXPECT_TRUE(f.engine->state.get().pendingPairings.empty());
             r.respond(true);
         },
         expired},
        {"approved, then the expiry", [](SessionFixture& f, const PairingRequest& r) {
             // Goes past the 90 s with the request already approved, so an expiry still running
             // would show as a second result.
             r.respond(true);
             f.advance(91);
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SessionFixture f;
        auto p = startPairing(f);
        ASSERT_TRUE(p.request) << c.name;
        // The test holds its own copy of the request, so it can still answer after the engine has
        // dropped it from its list, as a stale alert would.
        c.answer(f, *p.request);
        f.settle();
        // Counted rather than just read, because the last result alone would hide an earlier one
        // that said something else.
        EXPECT_EQ(p.phone->count(MessageType::pairingResult), 1u) << c.name;
        const auto result = p.phone->lastJSON<PairingResult>(MessageType::pairingResult);
        ASSERT_TRUE(result) << c.name;
        if (c.expected) {
            EXPECT_EQ(*result, *c.expected) << c.name;
            EXPECT_TRUE(storedDevices(f).empty()) << c.name;
        } else {
            EXPECT_TRUE(result->accepted) << c.name;
            EXPECT_EQ(storedDevices(f).size(), 1u) << c.name;
        }
        EXPECT_TRUE(f.engine->state.get().pendingPairings.empty()) << c.name;
    }
}

TEST(PairingApproval, anUnansweredRequestSaysWhenItExpires) {
    SessionFixture f;
    auto p = startPairing(f);
    ASSERT_TRUE(p.request);
    f.advance(89.9);
    // The log must stay silent until the time is really up; 0.2 s later, at 90.1 s, the line has
    // to be there.
    EXPECT_EQ(f.log.countContaining("expired"), 0u);
    f.advance(0.2);
    f.settle();
    EXPECT_TRUE(f.log.contains("pairing request from 'Test Phone' expired"));
    EXPECT_EQ(p.phone->lastJSON<PairingResult>(MessageType::pairingResult), expired);
}

TEST(PairingApproval, aPhoneThatGivesUpTakesItsRequestAlong) {
    SessionFixture f;
    auto p = startPairing(f);
    ASSERT_TRUE(p.request);
    // A second request shows that only the one belonging to the departed phone is taken away.
    auto other = startPairing(f, VelCrypto::newID(), "Other Phone");
    ASSERT_EQ(f.engine->state.get().pendingPairings.size(), 2u);
    p.phone.reset();
    f.settle();
    const auto pending = f.engine->state.get().pendingPairings;
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].deviceName, "Other Phone");
    // An answer from a stale alert stores nothing.
    p.request->respond(true);
    f.settle();
    EXPECT_TRUE(storedDevices(f).empty());
    // The stale answer must not fall on the request that is still waiting either.
    EXPECT_EQ(f.engine->state.get().pendingPairings.size(), 1u);
}

TEST(PairingApproval, automaticApprovalShowsNothingAndPairsAtOnce) {
    HostConfig config;
    config.autoApprovePairing = true;
    SessionFixture f(config);
    std::size_t shown = 0;
    // Adds up the waiting requests over every state published, so one that was listed even for a
    // moment leaves the sum above zero. A look at the final state would miss it.
    auto watch = f.engine->state.subscribe([&](const EngineState& s) { shown += s.pendingPairings.size(); });
    auto p = startPairing(f);
    EXPECT_EQ(shown, 0u);
    const auto result = p.phone->lastJSON<PairingResult>(MessageType::pairingResult);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->accepted);
    EXPECT_EQ(storedDevices(f).size(), 1u);
}

TEST(PairingApproval, pairingAgainReplacesTheRecordWithANewSecret) {
    HostConfig config;
    config.autoApprovePairing = true;
    SessionFixture f(config);
    // Both phones give the same device id and differ only in name, and the id decides which record
    // is replaced.
    auto first = startPairing(f, "same-phone", "Old Name");
    auto second = startPairing(f, "same-phone", "New Name");
    const auto a = first.phone->lastJSON<PairingResult>(MessageType::pairingResult);
    const auto b = second.phone->lastJSON<PairingResult>(MessageType::pairingResult);
    ASSERT_TRUE(a && b);
    // The second pairing must not hand out the first one's secret again; below, the store holds
    // only the new one.
    EXPECT_NE(a->secret, b->secret);
    const auto stored = storedDevices(f);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].deviceName, "New Name");
    EXPECT_EQ(stored[0].secret, b->secret);
}

// A store that cannot keep the pairing must not let the phone believe it
// is paired with a secret the host will not know.
TEST(PairingApproval, aPairingThatCannotBeSavedIsNotAccepted) {
    // Passes everything on to the real store except saving the device list. The identity must
    // still be saved, because a host without a saved identity refuses to pair before it gets as
    // far as storing the phone.
    class FailingDevices final : public SecretStore {
    public:
        explicit FailingDevices(std::shared_ptr<SecretStore> inner) : inner_(std::move(inner)) {}
        FileRead load(const std::string& key, std::size_t maxSize) override { return inner_->load(key, maxSize); }
        void save(const std::string& key, ByteSpan value) override {
            // The log line checked below quotes this message after the name of the key.
            if (key == "paired-devices") throw FileError(FileError::Code::write, "Couldn't write paired-devices.json: disk full");
            inner_->save(key, value);
        }
        void remove(const std::string& key) override { inner_->remove(key); }

    private:
        std::shared_ptr<SecretStore> inner_;
    };
    HostConfig config;
    config.autoApprovePairing = true;
    SessionFixture f(config, [](SessionFixture& fixture) {
        // The new store wraps the one the fixture had chosen: the old pointer is handed to the
        // wrapper before it is replaced.
        fixture.adjustServices = [](HostEngine::Services& s) {
            s.secretStore = std::make_shared<FailingDevices>(s.secretStore);
        };
    });
    auto p = startPairing(f);
    const auto result = p.phone->lastJSON<PairingResult>(MessageType::pairingResult);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (PairingResult{false, "", "Test Mac", {}, std::nullopt, "The computer couldn't save the pairing",
                                      std::nullopt}));
    EXPECT_FALSE(f.log.contains("paired with 'Test Phone'"));
    EXPECT_TRUE(f.log.contains("Couldn't save \"paired-devices\": Couldn't write paired-devices.json: disk full"));
    // The failed pairing must not linger in the published list, where it would look paired until
    // the next start.
    EXPECT_TRUE(f.engine->state.get().pairedDevices.empty());
}

// What the host cannot read it leaves alone, says at start and runs on
// without: its identity lasts in memory, a pairing is refused as not saved,
// and a setting changed holds until the host stops.
TEST(PairingApproval, storedFilesTheHostCannotReadAreLeftAloneAndSaid) {
    for (const auto what : {StandIn::failingFile, StandIn::socket, StandIn::fifo, StandIn::folder}) {
        // Filled while the fixture is being set up and read again at the end, so it has to outlive
        // the setup function.
        std::map<std::filesystem::path, std::optional<NodeAtPath>> before;
        HostConfig config;
        config.autoApprovePairing = true;
        SessionFixture f(config, [&](SessionFixture& fixture) {
            std::filesystem::create_directories(fixture.storeFolder());
            std::filesystem::create_directories(fixture.defaultsFile().parent_path());
            for (const auto& file : {fixture.storeFolder() / "host-identity.json",
                                     fixture.storeFolder() / "paired-devices.json", fixture.defaultsFile()}) {
                placeStandIn(file, what);
                before[file] = nodeAt(file);
            }
        });
        for (const auto& [file, node] : before)
            EXPECT_EQ(f.log.countContaining(problemAt(file, what)), 1u) << file;
        EXPECT_EQ(f.log.countContaining("Couldn't save this computer's identity, so it lasts only until the host stops: "
                                        "The stored \"host-identity\" is left as it is"),
                  1u);
        // The host still makes itself an identity to run with, even though it cannot keep it.
        EXPECT_EQ(f.engine->identity().hostID.size(), 32u);

        auto p = startPairing(f);
        const auto result = p.phone->lastJSON<PairingResult>(MessageType::pairingResult);
        ASSERT_TRUE(result) << describe(what);
        EXPECT_FALSE(result->accepted);
        EXPECT_EQ(result->reason, "The computer couldn't save the pairing");

        f.engine->set(settings::shareAudio, false);
        f.settle();
        // The new value takes effect at once, although the line in the log says it is not saved.
        EXPECT_FALSE(f.engine->state.get().shareAudio);
        EXPECT_EQ(f.log.countContaining("The setting \"shareAudio\" is not saved and lasts only until the host stops"), 1u);
        for (const auto& [file, node] : before) EXPECT_EQ(nodeAt(file), node) << file << ", " << describe(what);
    }
}

// An identity the host cannot read lasts only until it stops: a phone paired
// under it would keep an id, a room and a tag that then name nothing. So no
// phone pairs, unasked, while those paired before still connect.
TEST(PairingApproval, noPhonePairsUnderAnIdentityThatIsNotSaved) {
    // Both ways of approving are tried: the user must not be asked, and automatic approval must
    // not get round the refusal.
    for (const bool autoApprove : {false, true}) {
        HostConfig config;
        config.autoApprovePairing = autoApprove;
        const PairedDevice earlier{VelCrypto::newID(), "Earlier Phone", VelCrypto::newSecret(),
                                   Date{std::chrono::seconds(1'700'000'000)}, std::nullopt};
        SessionFixture f(config, [&](SessionFixture& fixture) {
            // The device list is written with the same kind of store the host reads, and only the
            // identity is made unreadable. The earlier phone is therefore known to the host when
            // it starts.
            PairingStore(std::make_shared<FileSecretStore>(fixture.storeFolder())).upsert(earlier);
            placeStandIn(fixture.storeFolder() / "host-identity.json", StandIn::failingFile);
        });

        auto p = startPairing(f);
        EXPECT_FALSE(p.request) << autoApprove;
        EXPECT_EQ(p.phone->lastJSON<PairingResult>(MessageType::pairingResult), notSaved) << autoApprove;
        EXPECT_EQ(f.log.countContaining(
                      "refused the pairing request from 'Test Phone': this computer's identity isn't saved"),
                  1u);
        EXPECT_FALSE(f.log.contains("paired with"));
        // Compared before the earlier phone connects, while its record should still be just as it
        // was written.
        EXPECT_EQ(storedDevices(f), std::vector<PairedDevice>{earlier});
        f.advance(0.3);
        EXPECT_TRUE(p.phone->isClosed());

        auto phone = f.connect("192.168.1.31", earlier.deviceID, earlier.deviceName);
        // The earlier phone proves itself with the secret from its stored record, so the unsaved
        // identity does not stand in its way.
        phone->startSession(earlier.secret);
        f.settle();
        EXPECT_TRUE(phone->isEstablished()) << autoApprove;
        EXPECT_FALSE(phone->isClosed()) << autoApprove;
    }
}

TEST(PairingApproval, aPairingChannelCarriesNothingForTheHost) {
    SessionFixture f;
    auto p = startPairing(f);
    ASSERT_TRUE(p.request);
    // This phone is the only one connected, so the first session is its pairing channel.
    const auto session = f.engine->sessions().begin()->second;
    const auto heard = session->lastHeard;
    // Moves the clock on from the noted time. Without this step, a message that did update
    // lastHeard could set the same value and go unnoticed.
    f.advance(3);
    p.phone->send(MessageType::ping, {1, 2, 3});
    p.phone->hello();
    f.settle();
    // Neither the ping nor the hello gets a reply, and neither turns the channel into an active
    // session.
    EXPECT_TRUE(p.phone->messages().empty());
    EXPECT_EQ(session->lastHeard, heard);
    EXPECT_FALSE(f.engine->state.get().activeSession);
}
