// The host runs on a Linux computer: no text a person reads about it (its
// windows, notifications, tray menu, log lines, and what the phone shows
// about it) calls it a Mac or speaks of macOS. Every string literal of the
// host and of the kit's parts that talk about the host is read here, so a
// text added later is held to it too.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The string literals of a C++ source, each with its line; comments and
// character literals are skipped.
std::vector<std::pair<int, std::string>> stringLiterals(const std::string& source) {
    std::vector<std::pair<int, std::string>> found;
    int line = 1;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
        } else if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i) - 1;
        } else if (source.compare(i, 2, "/*") == 0) {
            const auto end = source.find("*/", i);
            line += int(std::count(source.begin() + long(i), source.begin() + long(end), '\n'));
            i = end + 1;
        } else if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < source.size() && source[j] != c) j += source[j] == '\\' ? 2 : 1;
            if (c == '"') found.emplace_back(line, source.substr(i + 1, j - i - 1));
            i = j;
        }
    }
    return found;
}

TEST(HostTexts, NoneCallsThisComputerAMac) {
    const fs::path root = VELMORA_SOURCE_DIR;
    const std::regex mac(R"(\bMac('s|s)?\b|macOS)");
    std::vector<std::string> offenders;
    int files = 0;
    for (const char* folder : {"host", "kit/client", "kit/cover", "kit/protocol", "kit/reach"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const auto& path = entry.path();
            if (path.extension() != ".cpp" && path.extension() != ".hpp") continue;
            ++files;
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            for (const auto& [line, literal] : stringLiterals(text.str()))
                if (std::regex_search(literal, mac))
                    offenders.push_back(fs::relative(path, root).string() + ":" + std::to_string(line) + ": " + literal);
        }
    }
    EXPECT_GT(files, 100) << "the sources were not found under " << root;
    EXPECT_TRUE(offenders.empty()) << ::testing::PrintToString(offenders);
}

}  // namespace
