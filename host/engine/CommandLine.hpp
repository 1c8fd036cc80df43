#pragma once

#include "host/engine/HostConfig.hpp"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace vel {

// What the command line asks the process to do.
struct CommandLine {
    enum class Snapshot { setup, anywhere, cover, window, room, menu };

    struct Run {
        HostConfig config;
    };
    struct Help {};
    // A diagnostic option ends the parse where it stands.
    struct Diagnostic {
        Snapshot kind;
        std::filesystem::path directory;
    };
    struct CoverTest {
        std::filesystem::path directory;
    };
    // An argument the host cannot act on: starting anyway would leave the
    // person wondering why their option did nothing.
    struct Error {
        std::string message;  // one line naming the argument, such as "unknown option --hepl"
    };
    using Action = std::variant<Run, Help, Diagnostic, CoverTest, Error>;

    static constexpr const char* usage =
        "usage: VelmoraHost [--headless] [--port N] [--relay HOST:PORT] [--name NAME] [--store DIR] "
        "[--test-pattern] [--dry-run-input] [--auto-approve]";

    // `arguments` excludes the program's own name. The first unknown option,
    // missing value or unusable value ends the parse with an Error.
    static Action parse(const std::vector<std::string>& arguments);

    // What --help prints: the usage, one line per option with its default,
    // where the host keeps its data and how to stop it.
    static std::string help();
};

}  // namespace vel
