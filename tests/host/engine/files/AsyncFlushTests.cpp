#include "host/engine/files/AsyncFlush.hpp"

#include "kit/base/UniqueFd.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

using namespace vel;
using namespace vel::testing;

namespace {

UniqueFd writtenFile(const TempFolder& temp) {
    UniqueFd file(::open((temp.path / "file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const std::string text(1 << 20, 'x');
    EXPECT_EQ(::write(file.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    return file;
}

}  // namespace

// A flush runs on its own until it is asked for, and says how it went once.
TEST(AsyncFlush, runsBesideItsCallerAndReportsOnce) {
    TempFolder temp;
    const auto file = writtenFile(temp);
    AsyncFlush flush;
    EXPECT_EQ(flush.poll(), std::nullopt);
    EXPECT_EQ(flush.wait(), 0);

    ASSERT_TRUE(flush.start(file.get()));
    EXPECT_TRUE(flush.running());
    EXPECT_FALSE(flush.start(file.get()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::optional<int> finished;
    while (!finished && std::chrono::steady_clock::now() < deadline) finished = flush.poll();
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(flush.running());
    EXPECT_EQ(flush.poll(), std::nullopt);

    // The next one is waited for, and so is one handed to another owner.
    ASSERT_TRUE(flush.start(file.get()));
    AsyncFlush moved(std::move(flush));
    EXPECT_FALSE(flush.running());
    EXPECT_TRUE(moved.running());
    EXPECT_EQ(moved.wait(), 0);
    EXPECT_FALSE(moved.running());
}

// What the kernel cannot flush this way is left to the caller to flush in
// place: nothing is started, and nothing is reported.
TEST(AsyncFlush, refusesWhatItCannotFlush) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const UniqueFd reading(ends[0]), writing(ends[1]);
    AsyncFlush flush;
    EXPECT_FALSE(flush.start(writing.get()));
    EXPECT_FALSE(flush.running());
    EXPECT_EQ(flush.poll(), std::nullopt);
    EXPECT_EQ(flush.wait(), 0);
}
