// The README's own commands, taken from the file itself: pairing and
// connecting against a headless host with the test pattern (what a
// newcomer types must pair, then bring pictures and sound), the phone
// side's tools with the README's steps, and the help it sends people to.

#include "kit/base/VelJSON.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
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

// The README's fenced blocks with the info string `info` ("sh", "text"), each
// as its lines.
std::vector<std::vector<std::string>> readmeBlocks(const std::string& info) {
    std::ifstream readme(VELMORA_SOURCE_DIR "/README.md");
    std::vector<std::vector<std::string>> blocks;
    std::optional<std::vector<std::string>> block;
    for (std::string line; std::getline(readme, line);) {
        if (!block && line == "```" + info) {
            block.emplace();
        } else if (block && line.starts_with("```")) {
            blocks.push_back(std::move(*block));
            block.reset();
        } else if (block) {
            block->push_back(line);
        }
    }
    return blocks;
}

// The README's first line that starts with `start`.
std::string readmeLineStarting(const std::string& start) {
    std::ifstream readme(VELMORA_SOURCE_DIR "/README.md");
    for (std::string line; std::getline(readme, line);)
        if (line.starts_with(start)) return line;
    return {};
}

// The lines of the README's shell block that pairs a phone by hand.
std::vector<Words> readmePairingBlock() {
    for (const auto& block : readmeBlocks("sh")) {
        std::vector<Words> lines;
        for (const auto& line : block)
            if (auto words = shellWords(line); !words.empty()) lines.push_back(std::move(words));
        if (lineWith(lines, "pair")) return lines;
    }
    return {};
}

// The README's shell lines that run `binary` (a path in build/release), as
// they stand.
std::vector<std::string> readmeLinesRunning(const std::string& binary) {
    std::vector<std::string> found;
    for (const auto& block : readmeBlocks("sh"))
        for (const auto& line : block)
            if (line.starts_with(binary + " ")) found.push_back(line);
    return found;
}

// Where `make run` puts a program of this build: build/release plus its
// place in this build's tree.
std::string releasePath(const std::string& binary) {
    return "build/release/" + std::filesystem::relative(binary, VELMORA_BINARY_DIR).string();
}

// A README line run by the shell in `folder`, with this build's program in
// place of the README's path.
std::unique_ptr<ChildProcess> runInFolder(const std::string& line, const std::string& readmePath,
                                          const std::string& binary, const std::filesystem::path& folder) {
    const auto command = "cd '" + folder.string() + "' && '" + binary + "'" + line.substr(readmePath.size());
    return std::make_unique<ChildProcess>("/bin/sh", std::vector<std::string>{"-c", command},
                                          std::map<std::string, std::string>{{"DISPLAY", ""}});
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
    EXPECT_EQ((*pairLine)[0], releasePath(VELCLIENT_BINARY));
    EXPECT_EQ((*connectLine)[0], releasePath(VELCLIENT_BINARY));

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
    // The README tells the newcomer to read the address from these lines.
    const auto where = host->waitForLine("Phones on this network connect to ", 10s);
    ASSERT_TRUE(where);
    EXPECT_NE(where->find("TCP port " + std::to_string(*port) + " must be open"), std::string::npos) << *where;
    // Where no Avahi runs, as on a fresh machine, the line is the one the
    // README shows.
    const auto mdns = host->waitForLine("mDNS: ", 10s);
    ASSERT_TRUE(mdns);
    if (mdns->find("mDNS: not published (") != std::string::npos) {
        const auto shown = readmeLineStarting("[host] mDNS: not published (");
        EXPECT_EQ(shown, *mdns);
    }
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
    // Ctrl+C ends the README's 30 s early, and cleanly: the host hears the
    // goodbye, not a dropped connection.
    connect.signal(SIGINT);
    EXPECT_EQ(connect.wait(10s), 0);
    EXPECT_TRUE(host->waitForLine("session with velclient ended on purpose", 10s));
    host->signal(SIGTERM);
    EXPECT_EQ(host->wait(10s), 0);
    if (HasFailure()) {
        showLines("velclient connect", connect);
        showLines("host", *host);
    }
}

TEST(ReadmeEndToEnd, theToolCommandsRunAsWrittenWithTheReadmesSteps) {
    TempFolder folder;
    // The steps.txt the README shows, where its command reads it.
    const auto texts = readmeBlocks("text");
    ASSERT_EQ(texts.size(), 1u) << "the README shows one steps.txt";
    {
        std::ofstream steps(folder.path / "steps.txt");
        for (const auto& line : texts[0]) steps << line << "\n";
    }
    const auto demoPath = releasePath(VELMORA_DEMO_BINARY);
    const auto demo = readmeLinesRunning(demoPath);
    ASSERT_EQ(demo.size(), 1u) << "the README runs velmora-demo once, at " << demoPath;
    {
        auto run = runInFolder(demo[0], demoPath, VELMORA_DEMO_BINARY, folder.path);
        const auto lines = run->drain(60s);
        ASSERT_EQ(run->wait(60s), 0) << demo[0];
        ASSERT_EQ(lines.size(), 1u);
        // What the README says the steps do: a word typed, the terminal
        // opened, the screen locked.
        const auto state = VelJSON::parse(bytesOf(lines[0]));
        EXPECT_EQ(state["text"], "Hello");
        EXPECT_EQ(state["locked"], true);
    }

    const auto themesPath = releasePath(VELKIT_THEMES_BINARY);
    const auto themes = readmeLinesRunning(themesPath);
    ASSERT_EQ(themes.size(), 3u) << "the README's velkit-themes block: dump, read, swatches";
    std::vector<std::string> read;
    for (const auto& line : themes) {
        auto run = runInFolder(line, themesPath, VELKIT_THEMES_BINARY, folder.path);
        const auto lines = run->drain(60s);
        EXPECT_EQ(run->wait(60s), 0) << line;
        if (line.find(" read ") != std::string::npos) read = lines;
    }
    EXPECT_EQ(read.size(), 39u) << "the README speaks of 39 looks";
    EXPECT_TRUE(std::all_of(read.begin(), read.end(), [](const std::string& l) { return l.ends_with(" same"); }));
    EXPECT_GT(std::filesystem::file_size(folder.path / "sheet.png"), 0u);
}

TEST(ReadmeEndToEnd, theHelpItNamesIsThereWithItsThreeSections) {
    std::ifstream readme(VELMORA_SOURCE_DIR "/README.md");
    const std::string text{std::istreambuf_iterator<char>(readme), std::istreambuf_iterator<char>()};
    const auto command = "`" + releasePath(VELMORA_HOST_BINARY) + " --help`";
    EXPECT_NE(text.find(command), std::string::npos) << command;
    ChildProcess help(VELMORA_HOST_BINARY, {"--help"});
    const auto lines = help.drain(10s);
    EXPECT_EQ(help.wait(10s), 0);
    const auto has = [&](const std::string& start) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
    };
    EXPECT_TRUE(has("Options:"));
    EXPECT_TRUE(has("Diagnostics ("));
    EXPECT_TRUE(has("Test hooks ("));
}
