// The address book record as a file in a chosen folder: written atomically
// and privately, unknown keys kept, only a plain small file read back, room
// IDs that could name another path refused, and the folder's availability.

#include "kit/base/AtomicFile.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/reach/FolderCloudDirectory.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/FileBytes.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>

using namespace vel;
using namespace vel::testing;

namespace {

// A valid room ID: 32 lowercase hexadecimal digits.
const std::string room = "0123456789abcdef0123456789abcdef";

// The fixed date makes entries comparable and gives the known text 2023-11-14T22:13:20Z in the
// record.
CloudDirectory::Entry entry(std::optional<RelayEndpoint> relay, std::optional<std::string> address = std::nullopt) {
    return {"Desk", std::move(address), std::move(relay), Date{std::chrono::seconds(1'700'000'000)}};
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// call reads it.
void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// The second entry has no relay, so publishing must remove that key from the existing record and
// not merely overwrite the keys it has values for.
TEST(FolderCloudDirectory, PublishingTwiceLeavesOnePrivateRecordOfTheSecondEntry) {
    TempFolder folder;
    FolderCloudDirectory cloud(folder.path);
    cloud.publish(room, entry(RelayEndpoint{"relay.example.net", 7700}, "203.0.113.7:7701"));
    cloud.publish(room, entry(std::nullopt, "198.51.100.2:7701"));

    const auto path = folder.path / ("host-" + room + ".json");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the owner may read or write the record, as it holds network addresses.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto json = VelJSON::parse(*fileBytes(path));
    EXPECT_EQ(json.at("recordType"), "VelmoraHost");
    EXPECT_EQ(json.at("updated"), "2023-11-14T22:13:20Z");
    EXPECT_FALSE(json.contains("relay"));

    const auto found = cloud.lookup(room);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, entry(std::nullopt, "198.51.100.2:7701"));
    // A single directory entry shows that the atomic write left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1);
}

// Publishing merges into the record already there: known keys are replaced, others survive, so
// fields written by another program aren't lost.
TEST(FolderCloudDirectory, KeysItDoesNotKnowAreKept) {
    TempFolder folder;
    FolderCloudDirectory cloud(folder.path);
    write(folder.path / ("host-" + room + ".json"), R"({"hostName":"Old","futureField":{"a":[1,2]}})");
    cloud.publish(room, entry(RelayEndpoint{"relay.example.net", 7700}));
    const auto json = VelJSON::parse(*fileBytes(folder.path / ("host-" + room + ".json")));
    EXPECT_EQ(json.at("futureField").at("a").at(1), 2);
    EXPECT_EQ(json.at("hostName"), "Desk");
}

// Each field is judged by itself. A number as the host name becomes an empty string and a port
// that isn't a number drops the relay, while the valid address is still returned.
TEST(FolderCloudDirectory, ARecordOfOtherTypesOrWithoutADateStillGivesAnEntry) {
    TempFolder folder;
    FolderCloudDirectory cloud(folder.path);
    const auto path = folder.path / ("host-" + room + ".json");
    write(path, R"({"hostName":7,"publicAddress":"203.0.113.7:1","relay":"relay.example.net:notaport","updated":"yesterday"})");
    const auto found = cloud.lookup(room);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->hostName, "");
    EXPECT_EQ(found->publicAddress, "203.0.113.7:1");
    EXPECT_EQ(found->relay, std::nullopt);
    struct stat info {};
    ::stat(path.c_str(), &info);
    // An unreadable date falls back to the file's modification time, in whole seconds.
    EXPECT_EQ(found->updated, Date{std::chrono::seconds(info.st_mtim.tv_sec)});
}

// A missing, linked or oversized file gives no entry and no exception.
TEST(FolderCloudDirectory, OnlyAPlainSmallFileIsRead) {
    TempFolder folder;
    FolderCloudDirectory cloud(folder.path);
    const auto path = folder.path / ("host-" + room + ".json");
    EXPECT_EQ(cloud.lookup(room), std::nullopt);

    // The link's target is a readable record in the same folder, so the lookup can fail only
    // because of the link.
    write(folder.path / "elsewhere.json", R"({"hostName":"Linked"})");
    std::filesystem::create_symlink(folder.path / "elsewhere.json", path);
    EXPECT_EQ(cloud.lookup(room), std::nullopt);
    std::filesystem::remove(path);

    // Valid JSON of 1 MiB plus 15 bytes, so its size is the reason it is turned away.
    write(path, R"({"hostName":")" + std::string(1024 * 1024, 'x') + R"("})");
    EXPECT_EQ(cloud.lookup(room), std::nullopt);
}

// Removal is idempotent: the first call finds nothing and must not throw, the second deletes a
// real record.
TEST(FolderCloudDirectory, RemovingARecordThatIsNotThereSucceeds) {
    TempFolder folder;
    FolderCloudDirectory cloud(folder.path);
    EXPECT_NO_THROW(cloud.remove(room));
    cloud.publish(room, entry(RelayEndpoint{"relay.example.net", 7700}));
    cloud.remove(room);
    EXPECT_EQ(cloud.lookup(room), std::nullopt);
}

TEST(FolderCloudDirectory, ARoomIDThatCouldNameAnotherPathIsRefused) {
    TempFolder folder;
    // The records live one level below the temporary folder, so a write that escaped through "../"
    // would land where the count at the end sees it.
    FolderCloudDirectory cloud(folder.path / "records");
    std::filesystem::create_directory(folder.path / "records");
    // Besides a plain "../x", the list has 31 and 33 digits, uppercase digits, and two IDs of the
    // right length, 32, with path characters in them. Checking the length alone would let those
    // two through.
    for (const std::string& bad : std::vector<std::string>{"../x", "../" + room.substr(3), room.substr(1), room + "0",
                                  "0123456789ABCDEF0123456789ABCDEF", std::string("0123456789abcdef0123456789abcde/")}) {
        EXPECT_THROW(cloud.publish(bad, entry(std::nullopt, "1.2.3.4:5")), CloudRoomError) << bad;
        EXPECT_THROW(cloud.lookup(bad), CloudRoomError) << bad;
        EXPECT_THROW(cloud.remove(bad), CloudRoomError) << bad;
    }
    // The one entry is the "records" folder itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1);
}

// No folder and a relative path both mean that none was properly chosen, while an absolute path
// that is missing gets a message naming it.
TEST(FolderCloudDirectory, AvailabilityFollowsTheChosenFolder) {
    TempFolder folder;
    EXPECT_EQ(FolderCloudDirectory(std::nullopt).availability(), CloudDirectory::Availability::noAccount());
    EXPECT_EQ(FolderCloudDirectory(std::filesystem::path("relative/folder")).availability(),
              CloudDirectory::Availability::noAccount());
    EXPECT_EQ(FolderCloudDirectory(folder.path / "gone").availability(),
              CloudDirectory::Availability::unknown("the folder " + (folder.path / "gone").string() + " isn't there"));
    EXPECT_EQ(FolderCloudDirectory(folder.path).availability(), CloudDirectory::Availability::available());
    // Mode 0500 lets the owner list the folder but not create files in it, which is reported as
    // restricted.
    const auto locked = folder.path / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    // Root may write anywhere: the folder is then as good as available.
    const auto expected = ::geteuid() == 0 ? CloudDirectory::Availability::available()
                                           : CloudDirectory::Availability::restricted();
    EXPECT_EQ(FolderCloudDirectory(locked).availability(), expected);
}

// A thrown error and a time-out both come back as nullopt, so a caller sees only that there is no
// result.
TEST(CloudWithTimeout, AFastFailureAtOnceASlowOperationAbandonedAtTheTimeOut) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CloudDirectory::withTimeout<int>(30, []() -> int { throw Error("no"); }), std::nullopt);
    // Staying far below the 30-second limit proves that the failure was returned at once and not
    // waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(CloudDirectory::withTimeout<int>(30, [] { return 7; }), 7);

    // The abandoned call finishes later on its own thread, touching only
    // what it owns.
    auto release = std::make_shared<std::promise<void>>();
    // A shared future can be copied into the operation, so the abandoned thread holds its own
    // handle and needs nothing from this test's stack.
    auto released = release->get_future().share();
    EXPECT_EQ(CloudDirectory::withTimeout<std::string>(0.05,
                                                       [released] {
                                                           released.wait();
                                                           return std::string("late");
                                                       }),
              std::nullopt);
    // Lets the abandoned operation finish; until here it has been blocked, which guarantees that
    // the 0.05-second limit is what ended the call.
    release->set_value();
}

}  // namespace
