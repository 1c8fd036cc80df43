#include "platform/display/XSocketWatch.hpp"

#include "kit/base/ManualQueue.hpp"
#include "kit/base/UniqueFd.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace vel {
namespace {

// A Unix socket bound at `path`; listening only once asked to.
UniqueFd boundSocket(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << path;
    return fd;
}

struct XSocketWatchTest : ::testing::Test {
    testing::TempFolder folder;
    const std::string path = (folder.path / "X7").string();
    ManualQueue queue;
    int told = 0;
    bool stopWhenTold = false;
    XSocketWatch watch{queue, path, [this] {
                           ++told;
                           if (stopWhenTold) watch.stop();
                       }};

    int toldAfter(Duration wait) {
        queue.advance(wait);
        return told;
    }
};

TEST_F(XSocketWatchTest, TellsOfEachSocketOnceItListensAndOfNothingElse) {
    watch.start();
    EXPECT_EQ(toldAfter(std::chrono::seconds(3)), 0) << "no socket";

    // Bound and not listening yet, as for a moment while a server starts,
    // or for good when it died: looked at again each second.
    auto first = boundSocket(path);
    EXPECT_EQ(toldAfter(std::chrono::seconds(3)), 0) << "nothing listens";
    ASSERT_EQ(::listen(first.get(), 4), 0);
    EXPECT_EQ(toldAfter(std::chrono::seconds(1)), 1) << "within a second of listening";
    EXPECT_EQ(toldAfter(std::chrono::seconds(30)), 1) << "a socket is told once";

    // The server goes and a new one starts on the same number.
    first.reset();
    std::filesystem::remove(path);
    EXPECT_EQ(toldAfter(std::chrono::seconds(3)), 1);
    auto second = boundSocket(path);
    ASSERT_EQ(::listen(second.get(), 4), 0);
    EXPECT_EQ(toldAfter(std::chrono::seconds(1)), 2);
}

TEST_F(XSocketWatchTest, LooksAtNothingWhileStoppedAndMayBeStoppedByWhatItTells) {
    auto server = boundSocket(path);
    ASSERT_EQ(::listen(server.get(), 4), 0);
    EXPECT_EQ(toldAfter(std::chrono::seconds(3)), 0) << "not started";
    watch.start();
    watch.stop();
    EXPECT_EQ(toldAfter(std::chrono::seconds(3)), 0) << "stopped";

    // As the display session does once the server is reached.
    stopWhenTold = true;
    watch.start();
    watch.start();
    EXPECT_EQ(toldAfter(std::chrono::seconds(1)), 1);
    EXPECT_EQ(queue.pending(), 0u) << "nothing left to look again";
}

}  // namespace
}  // namespace vel
