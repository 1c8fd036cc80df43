/*
 * Runs the click tool as a child process and checks its exit status, error text and WAV file. Good
 * arguments must give status 0 and a file whose header and samples, parsed here by hand, match
 * what KeyClickSynth returns in this process. Bad arguments must give status 2 and a usage line,
 * an unwritable path gives status 1, and neither may leave a file.
 */
#include "kit/client/KeyClickSynth.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

struct Run {
    std::optional<int> status;
    std::vector<std::string> errorLines;
};

// Runs the tool with only its standard error on the pipe.
Run runTool(const std::vector<std::string>& arguments) {
    // The shell receives the binary as $0 and the arguments as $@, so none need quoting.
    // Redirections apply left to right: standard error takes the pipe first, then standard output
    // goes to /dev/null; swapped, both would be lost. Because of exec, the status is the tool's
    // own.
    std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" 2>&1 >/dev/null", VELKIT_CLICK_BINARY};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    ChildProcess child("/bin/sh", shell);
    Run run;
    // Drained before waiting, because a child blocked on a full pipe would never exit.
    run.errorLines = child.drain(20s);
    run.status = child.wait(20s);
    return run;
}

// Builds the value from the highest byte down: 80 BB 00 00 gives 0xBB80, 48000. The uint8_t cast
// keeps a negative char from spreading its sign, and at() throws if the file is cut short.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
}
std::uint16_t le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(at)) |
                                      static_cast<std::uint8_t>(bytes.at(at + 1)) << 8);
}

// The samples of a mono float WAV, after checking every header field.
std::vector<float> readFloatWav(const std::filesystem::path& path, std::uint32_t rate) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    std::optional<std::uint32_t> frames;
    std::vector<float> samples;
    bool sawFormat = false, sawData = false;
    // Chunks are matched by id and unknown ones are skipped, but data has to be the last.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const auto id = bytes.substr(at, 4);
        const auto size = le32(bytes, at + 4);
        const auto body = at + 8;
        if (id == "fmt ") {
            sawFormat = true;
            EXPECT_GE(size, 16u);
            EXPECT_EQ(le16(bytes, body), 3);       // IEEE float
            EXPECT_EQ(le16(bytes, body + 2), 1);   // mono
            EXPECT_EQ(le32(bytes, body + 4), rate);
            EXPECT_EQ(le32(bytes, body + 8), rate * 4);
            EXPECT_EQ(le16(bytes, body + 12), 4);
            EXPECT_EQ(le16(bytes, body + 14), 32);
        } else if (id == "fact") {
            frames = le32(bytes, body);
        } else if (id == "data") {
            sawData = true;
            EXPECT_EQ(body + size, bytes.size());
            EXPECT_EQ(size % 4, 0u);
            for (std::size_t i = 0; i + 4 <= size; i += 4) samples.push_back(std::bit_cast<float>(le32(bytes, body + i)));
        }
        // Chunks start on even offsets: a body of 5 bytes is followed by a pad byte that its size
        // doesn't count.
        at = body + size + (size & 1);
    }
    EXPECT_TRUE(sawFormat && sawData);
    // Also fails without a fact chunk, since an empty optional never equals a count.
    EXPECT_EQ(frames, samples.size());
    return samples;
}

TEST(VelkitClickTool, writesExactlyTheSynthesisedSamples) {
    TempFolder folder;
    struct Case {
        std::vector<std::string> arguments;
        ClickStyle style;
        bool big, release;
        std::int64_t variant;
        std::uint32_t rate;
        std::size_t count;
    };
    // The counts pin the lengths: 4320 at 48000 Hz is 90 ms, 320 at 8000 Hz is 40 ms and 1323 at
    // 44100 Hz is 30 ms. The last three expect no samples, yet the tool must still succeed and
    // write a valid header.
    const Case cases[] = {
        {{"--style", "macbook", "--big"}, ClickStyle::macbook, true, false, 0, 48000, 4320},
        {{"--release", "--style", "clacky", "--variant", "4", "--rate", "8000"}, ClickStyle::clacky, false, true, 4, 8000, 320},
        {{"--style", "blip", "--rate", "44100"}, ClickStyle::blip, false, false, 0, 44100, 1323},
        {{"--style", "pop", "--big", "--release"}, ClickStyle::pop, true, true, 0, 48000, 0},
        {{"--style", "soft", "--variant", "-1"}, ClickStyle::soft, false, false, -1, 48000, 0},
        {{"--style", "soft", "--rate", "1"}, ClickStyle::soft, false, false, 0, 1, 0},
    };
    int index = 0;
    for (const auto& c : cases) {
        const auto out = folder.path / ("click" + std::to_string(index++) + ".wav");
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"--out", out.string()});
        const auto run = runTool(arguments);
        ASSERT_EQ(run.status, 0) << c.arguments[1];
        const auto samples = readFloatWav(out, c.rate);
        EXPECT_EQ(samples.size(), c.count);
        EXPECT_EQ(samples, KeyClickSynth::samples(c.style, c.big, c.release, c.variant, c.rate));
    }
}

TEST(VelkitClickTool, badArgumentsPrintTheUsageAndMakeNoFile) {
    TempFolder folder;
    const auto out = (folder.path / "click.wav").string();
    // The cases that name a file share one path, so a file left by one also fails those after it.
    // The 20-digit variant is too large for a 64-bit integer.
    const std::vector<std::string> bad[] = {
        {},
        {"--out", out},
        {"--style", "macbook"},
        {"--style", "loud", "--out", out},
        {"--style", "Macbook", "--out", out},
        {"--style", "soft", "--rate", "0", "--out", out},
        {"--style", "soft", "--rate", "384001", "--out", out},
        {"--style", "soft", "--rate", "48000.5", "--out", out},
        {"--style", "soft", "--rate", "-8000", "--out", out},
        {"--style", "soft", "--variant", "x", "--out", out},
        {"--style", "soft", "--variant", "99999999999999999999", "--out", out},
        {"--style", "soft", "--out", out, "--big", "--big"},
        {"--style", "soft", "--out", out, "--loud"},
        {"--style", "soft", "--out"},
        {"--style", "soft", "--out", out, "extra"},
    };
    for (const auto& arguments : bad) {
        const auto run = runTool(arguments);
        EXPECT_EQ(run.status, 2);
        bool usage = false;
        for (const auto& line : run.errorLines) usage |= line.starts_with("usage: velkit-click");
        EXPECT_TRUE(usage);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(VelkitClickTool, aFileThatCannotBeWrittenFailsWithoutLeavingOne) {
    TempFolder folder;
    // The parent folder is never created, so the file can't be opened.
    const auto out = folder.path / "missing" / "click.wav";
    const auto run = runTool({"--style", "soft", "--out", out.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
