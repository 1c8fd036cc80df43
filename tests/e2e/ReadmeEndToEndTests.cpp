// The README's own commands for pairing and connecting, taken from the file
// itself, run against a headless host with the test pattern: what a
// newcomer types must pair, then bring pictures and sound.

#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <regex>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

using Words = std::vector<std::string>;

// A shell line's words: double quotes group, a "#" after a blank starts a
// comment. Enough for the README's commands, which use nothing more.
Words shellWords(const std::string& line) {
    Words words;
    std::string word;
    bool quoted = false, inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(std::exchange(word, {}));
            inWord = false;
        } else if (!quoted && c == '#' && !inWord) {
            break;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

bool contains(const Words& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

const Words* lineWith(const std::vector<Words>& lines, const std::string& word) {
    for (const auto& words : lines)
        if (contains(words, word)) return &words;
    return nullptr;
}

// The lines of the README's shell block that pairs a phone by hand.
std::vector<Words> readmePairingBlock() {
    std::ifstream readme(VELMORA_SOURCE_DIR "/README.md");
    std::vector<std::vector<Words>> blocks;
    std::optional<std::vector<Words>> block;
    for (std::string line; std::getline(readme, line);) {
        if (!block && line == "```sh") {
            block.emplace();
        } else if (block && line.starts_with("```")) {
            blocks.push_back(std::move(*block));
            block.reset();
        } else if (block) {
            if (auto words = shellWords(line); !words.empty()) block->push_back(std::move(words));
        }
    }
    for (auto& lines : blocks) {
        if (lineWith(lines, "pair")) return lines;
    }
    return {};
}

// The host options of `make run ARGS="…"`.
std::optional<Words> makeRunArguments(const Words& line) {
    if (line.size() < 2 || line[0] != "make" || line[1] != "run") return std::nullopt;
    for (const auto& word : line)
        if (word.starts_with("ARGS=")) return shellWords(word.substr(5));
    return Words{};
}

// What the README says the newcomer's host listens at, from the pair line.
std::string readmeAddress(const Words& pairLine) {
    const auto at = std::find(pairLine.begin(), pairLine.end(), "pair");
    return at + 1 < pairLine.end() ? *(at + 1) : std::string();
}

// A velclient line of the README as run here: the binary of this build, the
// phone's store in the test's home, the host at the test's port.
Words velclientArguments(Words line, const std::filesystem::path& home, const std::string& readmeHost,
                         const std::string& host) {
    line.erase(line.begin());
    for (auto& word : line) {
        if (word.starts_with("~/")) word = (home / word.substr(2)).string();
        if (word == readmeHost) word = host;
    }
    return line;
}

struct Counts {
    long frames = 0;
    long audioPackets = 0;
};
std::optional<Counts> countsOf(const std::string& line) {
    static const std::regex pattern(R"(^received in the last 5 s: (\d+) video frames \(\d+ key frames\), (\d+) audio packets)");
    std::smatch match;
    if (!std::regex_search(line, match, pattern)) return std::nullopt;
    return Counts{std::stol(match[1]), std::stol(match[2])};
}

void showLines(const std::string& who, const ChildProcess& process) {
    for (const auto& line : process.linesSeen()) std::cout << who << ": " << line << std::endl;
}

}  // namespace

TEST(ReadmeEndToEnd, theReadmesPairAndConnectCommandsBringPicturesAndSound) {
    const auto lines = readmePairingBlock();
    ASSERT_FALSE(lines.empty()) << "README.md has no shell block that pairs";
    ASSERT_EQ(lines.size(), 3u) << "the README's pairing block changed: the host, pair and connect";
    const auto hostArguments = makeRunArguments(lines[0]);
    ASSERT_TRUE(hostArguments) << "the block's first line starts the host with make run";
    const auto* pairLine = lineWith(lines, "pair");
    const auto* connectLine = lineWith(lines, "connect");
    ASSERT_TRUE(pairLine && connectLine);
    EXPECT_TRUE(contains(*hostArguments, "--auto-approve")) << "the README pairs with --auto-approve";
    EXPECT_TRUE(contains(*connectLine, "--audio")) << "the README's connect asks for sound";

    // `make run` builds velclient into build/release, where the README sends
    // the newcomer; this build's own binary sits at the same place in its tree.
    const auto velclientInTree = std::filesystem::relative(VELCLIENT_BINARY, VELMORA_BINARY_DIR).string();
    EXPECT_EQ((*pairLine)[0], "build/release/" + velclientInTree);
    EXPECT_EQ((*connectLine)[0], "build/release/" + velclientInTree);

    TempFolder home;
    const auto environment = privateHostEnvironment(home.path);
    // The README's host with a synthetic desktop and its tone in place of a
    // screen this test machine may not have, on a port of its own.
    const auto startHost = [&](Words arguments) {
        arguments.insert(arguments.end(), {"--test-pattern", "--port", "0"});
        return std::make_unique<ChildProcess>(VELMORA_HOST_BINARY, arguments, environment);
    };
    const auto readmeHost = readmeAddress(*pairLine);
    ASSERT_FALSE(readmeHost.empty());

    // Pairing, with the host approving by itself.
    auto host = startHost(*hostArguments);
    auto port = listenerPort(*host);
    ASSERT_TRUE(port);
    {
        ChildProcess pair(VELCLIENT_BINARY,
                          velclientArguments(*pairLine, home.path, readmeHost, "127.0.0.1:" + std::to_string(*port)),
                          environment);
        EXPECT_TRUE(pair.waitForLine("paired with", 30s));
        EXPECT_EQ(pair.wait(10s), 0);
        if (HasFailure()) showLines("velclient pair", pair);
    }
    host->signal(SIGTERM);
    EXPECT_EQ(host->wait(10s), 0);
    if (HasFailure()) showLines("host", *host);

    // Then, as the README says, the host without --auto-approve: the phone
    // is known to it now.
    auto everyday = *hostArguments;
    std::erase(everyday, "--auto-approve");
    host = startHost(everyday);
    port = listenerPort(*host);
    ASSERT_TRUE(port);
    ChildProcess connect(VELCLIENT_BINARY,
                         velclientArguments(*connectLine, home.path, readmeHost, "127.0.0.1:" + std::to_string(*port)),
                         environment);
    // Its counts, every 5 s, until both pictures and sound have come (or it
    // ends by itself after the README's 30 s).
    Counts counts;
    while (counts.frames == 0 || counts.audioPackets == 0) {
        const auto line = connect.readLine(20s);
        if (!line) break;
        if (const auto more = countsOf(*line)) {
            counts.frames += more->frames;
            counts.audioPackets += more->audioPackets;
        }
    }
    EXPECT_GT(counts.frames, 0);
    EXPECT_GT(counts.audioPackets, 0);
    // Ctrl+C ends the README's 30 s early, and cleanly.
    connect.signal(SIGINT);
    EXPECT_EQ(connect.wait(10s), 0);
    host->signal(SIGTERM);
    EXPECT_EQ(host->wait(10s), 0);
    if (HasFailure()) {
        showLines("velclient connect", connect);
        showLines("host", *host);
    }
}
