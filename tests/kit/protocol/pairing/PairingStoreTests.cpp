/*
 * Drives PairingStore, which keeps two identities and two lists of records as JSON documents, each
 * under its own key of a SecretStore. Tests of its rules run on MemoryStore, where documents can
 * be planted and saves counted or made to fail; tests of the disk use FileSecretStore in a
 * temporary folder. An upsert or removal rewrites the whole list, so many tests compare the stored
 * documents before and after. Damaged documents are expected under a new key, and unreadable ones
 * must stay where they are. The last tests kill writers or let them overlap, in threads and in
 * forked processes.
 */
#include "kit/base/GccFalseAlarm.hpp"
#include "kit/base/Log.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/protocol/pairing/PairingStore.hpp"

#include "TemporaryFolder.hpp"
#include "tests/support/FileBytes.hpp"
#include "tests/support/StandIns.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

using namespace vel;
using vel::test::modeOf;
using vel::test::TemporaryFolder;
using vel::testing::fileBytes;
using namespace vel::testing;

namespace {

const Date may1 = *parseDate("2024-05-01T09:30:00Z");

// Every call draws a new secret, so two devices with the same id and name still differ. A test
// that compares a record later must keep the one it stored.
PairedDevice device(const std::string& id, const std::string& name = "Phone") {
    return {id, name, randomBytes(32), may1, std::nullopt};
}

std::vector<std::string> idsOf(const std::vector<PairedDevice>& devices) {
    std::vector<std::string> ids;
    for (const auto& d : devices) ids.push_back(d.deviceID);
    return ids;
}

// A store in memory that counts saves and fails the ones it is told to.
class MemoryStore final : public SecretStore {
public:
    // Follows the same limit rule as a file would: a value of exactly maxSize is read, and one
    // byte more gives tooLarge with no bytes.
    FileRead load(const std::string& key, std::size_t maxSize) override {
        std::lock_guard guard(mutex);
        FileRead found;
        const auto it = values.find(key);
        // A missing key returns the FileRead as constructed, which stands for nothing stored and
        // is not a failure.
        if (it == values.end()) return found;
        if (it->second.size() > maxSize) {
            found.outcome = FileRead::Outcome::tooLarge;
            found.problem = key + ".json is too large";
        } else {
            found.outcome = FileRead::Outcome::read;
            found.bytes = it->second;
        }
        return found;
    }
    void save(const std::string& key, ByteSpan value) override {
        std::lock_guard guard(mutex);
        // Throws before the counter and the map are touched, so a refused save leaves both as they
        // were. Several tests rely on this when they compare values with an earlier copy.
        if (failSaves && failSaves(key)) throw FileError(FileError::Code::write, "Couldn't write " + key + ".json: disk full");
        ++saves;
        values[key] = Bytes(value.begin(), value.end());
    }
    void remove(const std::string& key) override {
        std::lock_guard guard(mutex);
        values.erase(key);
    }

    // Tests read and plant values directly without taking the mutex, which holds only while a
    // single thread uses the store.
    std::mutex mutex;
    std::map<std::string, Bytes> values;
    // Counts successful saves only.
    int saves = 0;
    // Gets the key and returns true to make that save fail. While it is empty, every save goes
    // through.
    std::function<bool(const std::string&)> failSaves;
};

// Collects the log lines written while it lives.
class LogLines {
public:
    // The sink captures this, so the object must stay in place while it is set, and a test should
    // have only one alive at a time. The mutex is there because lines may come from several
    // threads.
    LogLines() {
        Log::setSink([this](std::string_view, std::string_view line) {
            std::lock_guard guard(mutex_);
            lines_.emplace_back(line);
        });
    }
    // The sink has to go before the members do, or the next log line would be written into a
    // destroyed vector.
    ~LogLines() { Log::setSink({}); }
    // Ends each line with a newline, so a test can count the lines by counting those.
    std::string all() {
        std::lock_guard guard(mutex_);
        std::string out;
        for (const auto& line : lines_) out += line + "\n";
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Lists the copies set aside for one key. The match covers the whole file name, so the live
// document and copies of other keys are not counted.
std::vector<std::filesystem::path> damagedCopies(const std::filesystem::path& folder, const std::string& key) {
    // The name carries a time in whole seconds and, if need be, a number, as in
    // "paired-devices.damaged-20240501T093000Z-2.json".
    const std::regex pattern(key + R"(\.damaged-\d{8}T\d{6}Z(-\d+)?\.json)");
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (std::regex_match(entry.path().filename().string(), pattern)) found.push_back(entry.path());
    return found;
}

// Writes past the store, as another program would. The folder has to exist already, because an
// ofstream creates none and does not throw when it fails to open.
void writeFile(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace

// A host identity is written when it is made and when its name changes, and not otherwise, so the
// save counter goes 1, 1, 2.
TEST(PairingStore, hostIdentityIsMadeOnceAndRenamingKeepsItsID) {
    auto memory = std::make_shared<MemoryStore>();
    PairingStore store(memory);
    const auto first = store.hostIdentity("Studio");
    EXPECT_TRUE(std::regex_match(first.hostID, std::regex("[0-9a-f]{32}"))) << first.hostID;
    EXPECT_EQ(first.hostName, "Studio");
    EXPECT_EQ(memory->saves, 1);

    EXPECT_EQ(store.hostIdentity("Studio"), first);
    EXPECT_EQ(memory->saves, 1);  // nothing written for the same name

    const auto renamed = store.hostIdentity("Studio 2");
    EXPECT_EQ(renamed, (HostIdentity{first.hostID, "Studio 2"}));
    EXPECT_EQ(memory->saves, 2);
    // A second store over the same memory acts as a restart: its answer can come only from the
    // stored document.
    EXPECT_EQ(PairingStore(memory).hostIdentity("Studio 2"), renamed);
    EXPECT_EQ(VelJSON::tryDecode<HostIdentity>(memory->values.at("host-identity")), renamed);

    // Another store begins with an identity of its own.
    EXPECT_NE(PairingStore(std::make_shared<MemoryStore>()).hostIdentity("Studio").hostID, first.hostID);
}

// Here the name passed in counts only while nothing is stored. That differs from hostIdentity,
// which takes over a new name at once.
TEST(PairingStore, clientIdentityKeepsItsNameUntilSetExplicitly) {
    auto memory = std::make_shared<MemoryStore>();
    PairingStore store(memory);
    const auto first = store.clientIdentity("Ann's phone");
    EXPECT_TRUE(std::regex_match(first.deviceID, std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(store.clientIdentity("New name"), first);
    store.setClientIdentity({first.deviceID, "New name"});
    EXPECT_EQ(store.clientIdentity("Other"), (ClientIdentity{first.deviceID, "New name"}));
}

TEST(PairingStore, upsertMovesTheRecordToTheEndAndRemoveKeepsTheOrder) {
    auto memory = std::make_shared<MemoryStore>();
    PairingStore store(memory);
    EXPECT_TRUE(store.pairedDevices().empty());
    store.upsert(device("A", "first A"));
    store.upsert(device("B"));
    store.upsert(device("C"));
    // Kept in a variable because its secret is random; the check on back() then shows that the new
    // record replaced the old one whole.
    const auto secondA = device("A", "second A");
    store.upsert(secondA);
    // The order after A, B, C and A again is B, C, A: the old entry is dropped and the new one is
    // appended.
    EXPECT_EQ(idsOf(store.pairedDevices()), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(store.pairedDevices().back(), secondA);

    const int saves = memory->saves;
    store.removeDevice("not there");
    EXPECT_EQ(memory->saves, saves + 1);  // rewritten unchanged
    store.removeDevice("C");
    EXPECT_EQ(idsOf(store.pairedDevices()), (std::vector<std::string>{"B", "A"}));
    store.removeDevice("a");  // identifiers are case-sensitive
    EXPECT_EQ(store.pairedDevices().size(), 2u);

    // Hosts keep their own list under the same rules.
    PairedHost h1("h1", "One", randomBytes(32), std::nullopt, std::nullopt, std::nullopt, may1);
    PairedHost h2("h2", "Two", randomBytes(32), std::nullopt, std::nullopt, std::nullopt, may1);
    store.upsert(h1);
    store.upsert(h2);
    // h1 is stored a second time under the same id, so it has to move behind h2 and bring the new
    // route with it.
    h1.awayRoute = PairedHost::AwayRoute::router;
    store.upsert(h1);
    EXPECT_EQ(store.pairedHosts(), (std::vector<PairedHost>{h2, h1}));
    store.removeHost("h2");
    EXPECT_EQ(store.pairedHosts(), (std::vector<PairedHost>{h1}));
    EXPECT_EQ(store.pairedDevices().size(), 2u);
}

TEST(PairingStore, documentsAreCompactJsonWithEscapedSlashesAndPrivateFiles) {
    TemporaryFolder folder;
    PairingStore store(std::make_shared<FileSecretStore>(folder / "Velmora Host"));
    // Removing from a list that was never stored still writes one, which shows how an empty list
    // looks on disk.
    store.removeDevice("x");
    EXPECT_EQ(fileBytes(folder / "Velmora Host" / "paired-devices.json"), bytesOf("[]"));

    // 0xfb bytes encode as "+/v7…", so the secret carries slashes.
    const PairedDevice one{"d/1", "Ann", Bytes(32, 0xfb), may1, may1};
    store.upsert(one);
    // Puts a backslash before each slash, so "+/v7" becomes "+\/v7" in the expected file.
    const std::string b64 = std::regex_replace(base64Encode(one.secret), std::regex("/"), "\\/");
    EXPECT_EQ(fileBytes(folder / "Velmora Host" / "paired-devices.json"),
              bytesOf(R"([{"deviceID":"d\/1","deviceName":"Ann","lastSeen":"2024-05-01T09:30:00Z",)"
                      R"("pairedAt":"2024-05-01T09:30:00Z","secret":")" + b64 + R"("}])"));
    EXPECT_EQ(store.pairedDevices(), std::vector<PairedDevice>{one});

    // Readers take slashes either way.
    writeFile(folder / "Velmora Host" / "paired-devices.json",
              R"([{"deviceID":"d/1","deviceName":"Ann","pairedAt":"2024-05-01T09:30:00Z","secret":")" +
                  base64Encode(one.secret) + R"("}])");
    EXPECT_EQ(store.pairedDevices().at(0).deviceID, "d/1");

    store.hostIdentity("Studio");
    EXPECT_EQ(modeOf(folder / "Velmora Host"), 0700u);
    // writeFile above only replaced the contents, which keeps the mode of an existing file, so the
    // 0600 still comes from the store's own save.
    EXPECT_EQ(modeOf(folder / "Velmora Host" / "paired-devices.json"), 0600u);
    EXPECT_EQ(modeOf(folder / "Velmora Host" / "host-identity.json"), 0600u);
}

// A damaged list is said, and moved aside, when it is first read (at the
// host's start), not only when a later save would replace it.
TEST(PairingStore, aDamagedListReadsAsEmptyAndIsKeptAsideWhenFirstRead) {
    // Decodes by itself, so each case below fails through what is around it: a list cut short, an
    // object instead of a list, a second record without its fields, and bytes that are not UTF-8.
    // One bad record is enough to make the whole list damaged.
    const std::string good = R"({"deviceID":"g","deviceName":"n","secret":"AAEC","pairedAt":"2024-05-01T09:30:00Z"})";
    for (const std::string& damaged : {std::string("[") + good + ",", std::string(R"({"not":"a list"})"),
                                      "[" + good + R"(,{"deviceID":"bad"}])", std::string("\xff\xfe")}) {
        TemporaryFolder folder;
        const auto path = folder / "store";
        PairingStore store(std::make_shared<FileSecretStore>(path));
        writeFile(path / "paired-devices.json", damaged);

        LogLines log;
        // Only a read, yet it already has to move the file aside; the checks below come before any
        // save.
        EXPECT_TRUE(store.pairedDevices().empty()) << damaged;
        const auto copies = damagedCopies(path, "paired-devices");
        ASSERT_EQ(copies.size(), 1u) << damaged;
        EXPECT_EQ(fileBytes(copies[0]), bytesOf(damaged));
        EXPECT_EQ(modeOf(copies[0]), 0600u);
        // The log names the copy by its key, without ".json", hence stem().
        EXPECT_NE(log.all().find("Kept the damaged \"paired-devices\" aside as \"" + copies[0].stem().string() +
                                 "\" (it does not decode)"),
                  std::string::npos)
            << log.all();
        EXPECT_FALSE(std::filesystem::exists(path / "paired-devices.json"));

        // The place is free again, so this save starts a new list. The count of copies stays at
        // one, as the damage was dealt with at the first read.
        store.upsert(device("new"));
        EXPECT_EQ(idsOf(store.pairedDevices()), std::vector<std::string>{"new"});
        EXPECT_EQ(damagedCopies(path, "paired-devices").size(), 1u);
    }
}

// What stands where a document belongs but cannot be read is never written
// over, nor taken for "nothing stored": the identities are refused, the
// lists read as empty (said once) and refuse every change.
TEST(PairingStore, aDocumentThatCannotBeReadIsLeftAloneAndRefusesEveryWrite) {
    const std::vector<std::string> keys{"host-identity", "paired-devices", "client-identity", "paired-hosts"};
    for (const auto what : {StandIn::failingFile, StandIn::folder, StandIn::fifo, StandIn::socket}) {
        TemporaryFolder folder;
        const auto path = folder / "store";
        PairingStore store(std::make_shared<FileSecretStore>(path));
        // Remembers what stood at each path, so the end of the test can tell whether a refused
        // write touched or replaced it.
        std::map<std::string, std::optional<NodeAtPath>> before;
        for (const auto& key : keys) {
            placeStandIn(path / (key + ".json"), what);
            before[key] = nodeAt(path / (key + ".json"));
        }

        LogLines log;
        EXPECT_TRUE(store.pairedDevices().empty());
        EXPECT_TRUE(store.pairedDevices().empty());
        EXPECT_TRUE(store.pairedHosts().empty());
        const auto devicesFile = (path / "paired-devices.json").string();
        const auto lines = log.all();
        // Three reads give two lines, one for each list: the second read of the devices adds none.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
        EXPECT_NE(lines.find("The stored \"paired-devices\" is left as it is, and nothing is saved in its place: " +
                             problemAt(devicesFile, what) + ". Let this user read and write it, or move it away."),
                  std::string::npos)
            << lines;

        // True only for a Failure with the code unreadable. Another code or no exception gives
        // false, and an exception of another type leaves the lambda and fails the test.
        const auto refused = [&](const std::function<void()>& write) {
            try {
                write();
            } catch (const PairingStore::Failure& failure) {
                return failure.code == PairingStore::Failure::Code::unreadable;
            }
            return false;
        };
        // Asking for an identity counts as a write here: none can be read, and a new one must not
        // take the place of what is there.
        EXPECT_TRUE(refused([&] { store.hostIdentity("Studio"); })) << describe(what);
        EXPECT_TRUE(refused([&] { store.clientIdentity("Phone"); }));
        EXPECT_TRUE(refused([&] { store.setClientIdentity({"d", "n"}); }));
        EXPECT_TRUE(refused([&] { store.upsert(device("new")); }));
        EXPECT_TRUE(refused([&] { store.removeDevice("new"); }));
        EXPECT_TRUE(refused([&] { store.upsert(PairedHost("h", "H", randomBytes(32), {}, {}, {}, may1)); }));
        for (const auto& key : keys) {
            EXPECT_EQ(nodeAt(path / (key + ".json")), before[key]) << key << " in place of " << describe(what);
            EXPECT_TRUE(damagedCopies(path, key).empty()) << key;
        }
    }
}

// A document too large for its key is moved aside without being read, and
// the store carries on as without it.
TEST(PairingStore, aDocumentOverItsLimitIsKeptAsideUnread) {
    TemporaryFolder folder;
    const auto path = folder / "store";
    PairingStore store(std::make_shared<FileSecretStore>(path));
    placeStandIn(path / "paired-devices.json", StandIn::hugeFile);
    placeStandIn(path / "host-identity.json", StandIn::hugeFile);

    LogLines log;
    EXPECT_TRUE(store.pairedDevices().empty());
    const auto devices = damagedCopies(path, "paired-devices");
    ASSERT_EQ(devices.size(), 1u);
    // The copy still has its full size, so the file was moved and not cut or rewritten.
    EXPECT_EQ(nodeAt(devices[0])->size, static_cast<off_t>(hugeFileSize));
    EXPECT_NE(log.all().find("aside as \"" + devices[0].stem().string() + "\" (" + (path / "paired-devices.json").string() +
                             " is 300 MiB, more than the 4 MiB it may hold)"),
              std::string::npos)
        << log.all();

    // An identity over its limit goes the same way, and since the store then needs one, it makes
    // and saves a new one. The second call below returns the same id, which shows that it was
    // kept.
    const auto identity = store.hostIdentity("Studio");
    EXPECT_TRUE(std::regex_match(identity.hostID, std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(damagedCopies(path, "host-identity").size(), 1u);
    EXPECT_EQ(store.hostIdentity("Studio"), identity);
}

// What is written must read back: a list that would grow past what a
// reader takes would be kept aside as damaged at the next read.
TEST(PairingStore, aListThatWouldOutgrowItsLimitIsRefused) {
    auto memory = std::make_shared<MemoryStore>();
    PairingStore store(memory);
    // The long name brings each record close to the 64 KiB allowed for one but not over it, so it
    // is the limit of the list that refuses the last one.
    const auto big = [](int i) {
        return PairedDevice{"big-" + std::to_string(i), std::string(60000, 'n'), Bytes(32, 0), may1, std::nullopt};
    };
    // Measured with a two-digit number, as the ids in the loop start at 10 and stay below 100,
    // which gives every record the same size.
    const auto one = VelJSON::encode(big(10)).size();
    std::vector<PairedDevice> list;
    // Counts one byte more per record for the comma. A record takes about 60,128 bytes with it, so
    // with a limit of 4 MiB the list stops at 69 records and has some 45,000 bytes left: too few
    // for another big record, enough for a small one.
    for (int i = 10; (list.size() + 1) * (one + 1) + 1000 < PairingStore::maxListSize; ++i) list.push_back(big(i));
    memory->values["paired-devices"] = VelJSON::encode(list);
    ASSERT_LE(memory->values["paired-devices"].size(), PairingStore::maxListSize);
    const auto before = memory->values;

    try {
        store.upsert(big(0));
        FAIL() << "a list past its limit was written";
    } catch (const PairingStore::Failure& failure) {
        EXPECT_EQ(failure.code, PairingStore::Failure::Code::listTooLarge);
    }
    EXPECT_EQ(memory->values, before);
    store.upsert(device("small"));
    EXPECT_EQ(store.pairedDevices().size(), list.size() + 1);
}

TEST(PairingStore, aDamagedIdentityGivesANewOneAndIsKeptAside) {
    auto memory = std::make_shared<MemoryStore>();
    PairingStore store(memory);
    // Well-formed JSON that lacks hostName, so it fails as a record and not as text.
    memory->values["host-identity"] = bytesOf(R"({"hostID":"0123"})");
    const auto identity = store.hostIdentity("Studio");
    EXPECT_NE(identity.hostID, "0123");
    int copies = 0;
    for (const auto& [key, value] : memory->values) {
        if (key.starts_with("host-identity.damaged-")) {
            ++copies;
            EXPECT_EQ(value, bytesOf(R"({"hostID":"0123"})"));
        }
    }
    EXPECT_EQ(copies, 1);

    // Two different damaged documents within one second both survive.
    memory->values["host-identity"] = bytesOf("{broken");
    // The time in a copy's key has whole seconds, so this second copy may need a key of its own.
    // Were the first one reused, its document would be lost and the count would stay at one.
    store.hostIdentity("Studio 2");
    copies = 0;
    for (const auto& [key, value] : memory->values) copies += key.starts_with("host-identity.damaged-");
    EXPECT_GE(copies, 2);
}

// A host's id names its room and its tag on the network: one the host would
// never make (shared by every host whose file says "", a path, or one too
// large for any pairing record to hold) is damage, kept aside and replaced.
TEST(PairingStore, aStoredHostIDOfAnotherFormThanTheHostMakesIsDamage) {
    // The accepted form is exactly 32 lowercase hex digits. The last three ids miss it narrowly:
    // capitals, 31 digits and 33 digits.
    const std::string ids[] = {"", "../x\ny", std::string(100'000, 'a'), "0123456789ABCDEF0123456789ABCDEF",
                               "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0"};
    for (const auto& id : ids) {
        TemporaryFolder folder;
        const auto path = folder / "store";
        // The document is written before the store exists, so the folder has to be made here.
        std::filesystem::create_directories(path);
        // Encoded properly, so the document decodes and only the form of the id is wrong.
        const auto document = VelJSON::encode(HostIdentity{id, "Studio"});
        writeFile(path / "host-identity.json", std::string(textOf(document)));
        PairingStore store(std::make_shared<FileSecretStore>(path));

        LogLines log;
        const auto identity = store.hostIdentity("Studio");
        // Shortened for the messages, as one of the ids has 100,000 letters.
        const auto shown = id.substr(0, 40);
        EXPECT_TRUE(std::regex_match(identity.hostID, std::regex("[0-9a-f]{32}"))) << shown;
        EXPECT_EQ(store.hostIdentity("Studio"), identity) << shown;
        const auto copies = damagedCopies(path, "host-identity");
        ASSERT_EQ(copies.size(), 1u) << shown;
        EXPECT_EQ(fileBytes(copies[0]), document) << shown;
        // Compares the whole log: one line in all, without the bad id in it, and nothing more from
        // the second call.
        EXPECT_EQ(log.all(), "Kept the damaged \"host-identity\" aside as \"" + copies[0].stem().string() +
                                 "\" (its hostID is not of the form this computer makes); it reads as missing from now "
                                 "on\n")
            << shown;
    }
}

TEST(PairingStore, aFailingSaveIsReportedLoggedWithoutTheSecretAndChangesNothing) {
    auto memory = std::make_shared<MemoryStore>();
    PairingStore store(memory);
    const auto kept = device("kept");
    store.upsert(kept);
    const auto before = memory->values;

    // From here on every save fails, while reads still work.
    memory->failSaves = [](const std::string&) { return true; };
    LogLines log;
    const auto refused = device("refused");
    // The exception of the SecretStore reaches the caller as a FileError, so the caller learns
    // that the pairing was not kept.
    EXPECT_THROW(store.upsert(refused), FileError);
    EXPECT_THROW(store.removeDevice("kept"), FileError);
    EXPECT_THROW(store.setClientIdentity({"d", "n"}), FileError);
    // Nothing is stored yet, so an identity has to be made and saved. It must not be handed out
    // when the save fails, or the next start would give the host another id.
    EXPECT_THROW(store.hostIdentity("Studio"), FileError);
    EXPECT_EQ(memory->values, before);
    EXPECT_EQ(store.pairedDevices(), std::vector<PairedDevice>{kept});

    const auto lines = log.all();
    EXPECT_NE(lines.find("Couldn't save \"paired-devices\": Couldn't write paired-devices.json: disk full"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("Couldn't save \"host-identity\""), std::string::npos) << lines;
    // Both secrets were in the list being saved, so either could have slipped into the message.
    EXPECT_EQ(lines.find(base64Encode(refused.secret)), std::string::npos);
    EXPECT_EQ(lines.find(base64Encode(kept.secret)), std::string::npos);
}

TEST(PairingStore, aRecordOverSixtyFourKiBIsRefusedAndNothingChanges) {
    auto memory = std::make_shared<MemoryStore>();
    PairingStore store(memory);
    const auto kept = device("kept");
    store.upsert(kept);
    const auto before = memory->values;
    const auto saves = memory->saves;

    // A name of this size leaves the record just under the limit with its
    // other fields; one byte more puts it over.
    const auto fits = device("fits");
    // The limit less everything but the name. If the record with its five-letter name takes 130
    // bytes, room is 65536 - 130 + 5 = 65411. The id "huge" below is as long as "fits", so the sum
    // holds for both.
    const auto room = PairingStore::maxRecordSize - VelJSON::encode(fits).size() + fits.deviceName.size();
    LogLines log;
    EXPECT_THROW(store.upsert(device("huge", std::string(room + 1, 'n'))), PairingStore::Failure);
    // As long as the limit by itself, so any record with this name is over it, whatever its other
    // fields take.
    const auto huge = std::string(PairingStore::maxRecordSize, 'n');
    EXPECT_THROW(store.upsert(PairedHost("h", huge, randomBytes(32), std::nullopt, std::nullopt, std::nullopt, may1)),
                 PairingStore::Failure);
    EXPECT_THROW(store.setClientIdentity({"d", huge}), PairingStore::Failure);
    EXPECT_THROW(store.hostIdentity(huge), PairingStore::Failure);
    EXPECT_EQ(memory->values, before);
    // An unchanged counter shows that the refusal came before anything was handed to the
    // SecretStore.
    EXPECT_EQ(memory->saves, saves);
    EXPECT_NE(log.all().find("Couldn't save \"paired-devices\": The record is too large to keep"), std::string::npos);

    store.upsert(device("fits", std::string(room, 'n')));
    EXPECT_EQ(idsOf(store.pairedDevices()), (std::vector<std::string>{"kept", "fits"}));
}

TEST(PairingStore, aDamagedListIsNotReplacedWhenItCannotBeKeptAside) {
    auto memory = std::make_shared<MemoryStore>();
    PairingStore store(memory);
    memory->values["paired-devices"] = bytesOf("[{");
    // Fails only the saves of copies. The list itself could be written, so if it is still there
    // afterwards, the store held back by its own rule.
    memory->failSaves = [](const std::string& key) { return key.find(".damaged-") != std::string::npos; };
    EXPECT_THROW(store.upsert(device("new")), PairingStore::Failure);
    // Reading does not throw, even though the damaged list cannot be moved; only the change is
    // refused.
    EXPECT_TRUE(store.pairedDevices().empty());
    EXPECT_EQ(memory->values.at("paired-devices"), bytesOf("[{"));
}

TEST(PairingStore, aFailedFileSaveLeavesTheOldListOnDisk) {
    TemporaryFolder folder;
    PairingStore good(std::make_shared<FileSecretStore>(folder / "store"));
    good.upsert(device("A"));
    // The hook throws once the new bytes are written but before the rename, so the real file has
    // not been touched yet.
    PairingStore failing(std::make_shared<FileSecretStore>(folder / "store", [](AtomicWriteStep step) {
        if (step == AtomicWriteStep::written) throw FileError(FileError::Code::sync, "Couldn't flush: I/O error");
    }));
    EXPECT_THROW(failing.upsert(device("B")), FileError);
    EXPECT_EQ(idsOf(good.pairedDevices()), std::vector<std::string>{"A"});
    // A folder that is not one (here a file) fails the same way.
    writeFile(folder / "file", "x");
    // A folder cannot be made below a plain file. Creating the store and reading from it still
    // work, and the error comes with the first save.
    PairingStore nowhere(std::make_shared<FileSecretStore>(folder / "file" / "store"));
    EXPECT_TRUE(nowhere.pairedDevices().empty());
    EXPECT_THROW(nowhere.upsert(device("C")), FileError);
}

// A save killed at any step of its write leaves the old or the new list on
// disk, whole: the killed process is a fork()ed child stopped at that step.
TEST(PairingStore, aPairingSurvivesAKillInTheMiddleOfASave) {
    // The steps in the order a write takes them. Only after renamed does the new list stand under
    // its real name.
    for (const auto killAt : {AtomicWriteStep::created, AtomicWriteStep::halfWritten, AtomicWriteStep::written,
                              AtomicWriteStep::synced, AtomicWriteStep::renamed}) {
        TemporaryFolder folder;
        const auto path = folder / "store";
        PairingStore store(std::make_shared<FileSecretStore>(path));
        std::vector<PairedDevice> old;
        for (int i = 0; i < 50; ++i) old.push_back(device("device-" + std::to_string(i)));
        for (const auto& d : old) store.upsert(d);
        const auto added = device("added");

        // Through this pipe the child reports that it has reached the step, so it is killed at a
        // known point and not after a guessed delay.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // Stops the write by never returning from the hook. The loop is needed because pause()
            // returns after a handled signal.
            PairingStore doomed(std::make_shared<FileSecretStore>(path, [&](AtomicWriteStep step) {
                if (step != killAt) return;
                const char byte = 1;
                (void)!::write(ready[1], &byte, 1);
                for (;;) ::pause();
            }));
            try {
                // Not expected to return. If it does, the child leaves through _exit, so that it
                // neither goes on with the test nor runs the destructors of objects copied from
                // the parent.
                doomed.upsert(added);
            } catch (...) {
            }
            ::_exit(3);
        }
        ::close(ready[1]);
        char byte = 0;
        // A child that ends early closes the last write end, and read returns 0 instead of
        // waiting. This works only because the parent has closed its own write end first.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child never reached the step";
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Makes sure that the child died from the signal and did not leave by itself with status
        // 3.
        ASSERT_TRUE(WIFSIGNALED(status));

        auto expected = old;
        // For the four earlier steps the old list has to be there, with its 50 devices; after the
        // rename it has 51.
        if (killAt == AtomicWriteStep::renamed) expected.push_back(added);
        EXPECT_EQ(store.pairedDevices(), expected) << "killed at step " << static_cast<int>(killAt);
        // The killed writer's lock went with it: the next save goes through.
        store.upsert(device("after"));
        EXPECT_EQ(store.pairedDevices().size(), expected.size() + 1);
    }
}

TEST(PairingStoreConcurrent, threadsUpsertingAtOnceKeepEveryRecord) {
    TemporaryFolder folder;
    auto shared = std::make_shared<FileSecretStore>(folder / "store");
    PairingStore one(shared);
    constexpr int threads = 8, perThread = 20;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value, as the loop goes on changing it while the threads run.
        workers.emplace_back([&, t] {
            // Half the threads share one instance, the others have their own
            // over the same folder, as two processes would.
            PairingStore own(std::make_shared<FileSecretStore>(folder / "store"));
            // Even numbers take the shared store and odd ones their own, so both the locking
            // inside one instance and that between instances are put to the test.
            PairingStore& store = t % 2 == 0 ? one : own;
            for (int i = 0; i < perThread; ++i) {
                // GCC 12 takes "text" + std::string for an overlapping copy (GCC bug 105651).
                VEL_GCC_FALSE_ALARM_BEGIN("-Wrestrict")
                store.upsert(device("t" + std::to_string(t) + "-" + std::to_string(i)));
                VEL_GCC_FALSE_ALARM_END
                if (i % 5 == 0) store.pairedDevices();
            }
        });
    }
    // The workers refer to locals of this test, so all of them must have ended before the result
    // is read.
    for (auto& w : workers) w.join();
    auto ids = idsOf(one.pairedDevices());
    std::sort(ids.begin(), ids.end());
    // 8 threads with 20 devices each make 160. Fewer would mean that one save had overwritten
    // another's addition.
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(threads * perThread));
    // unique finds only neighbours that are equal, hence the sort above. It returns the end when
    // no id occurs twice.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

TEST(PairingStoreConcurrent, processesSharingAFolderKeepEveryRecord) {
    TemporaryFolder folder;
    constexpr int processes = 4, perProcess = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Created after the fork, so each process opens the folder for itself and shares no
            // lock or state with the others.
            PairingStore store(std::make_shared<FileSecretStore>(folder / "store"));
            int failures = 0;
            for (int i = 0; i < perProcess; ++i) {
                try {
                    store.upsert(device("p" + std::to_string(p) + "-" + std::to_string(i)));
                } catch (...) {
                    // Counted and passed on through the exit status, since a failed expectation in
                    // the child would not reach the parent's result.
                    ++failures;
                }
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    // Waits for every child before the list is read, so none is still writing then.
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    PairingStore store(std::make_shared<FileSecretStore>(folder / "store"));
    // 4 processes with 25 devices each make 100. If two had read the same list before saving, the
    // later save would have dropped the other's device.
    EXPECT_EQ(store.pairedDevices().size(), static_cast<std::size_t>(processes * perProcess));
}
