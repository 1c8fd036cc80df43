#pragma once

#include "host/engine/HostConfig.hpp"
#include "host/hooks/TestHooks.hpp"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace vel {

// What the command line asks the process to do.
struct CommandLine {
    enum class Snapshot { setup, anywhere, cover, window, room, menu };

    // Where --help lists an option: what a person runs the host with, the
    // diagnostics that draw or check something and end, and the hooks the
    // project's own tests use to make the host report what is not so.
    enum class Section { everyday, diagnostics, testHooks };

    struct Run {
        HostConfig config;
        TestHooks hooks;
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

    // The longest --cover-grace: a day. A longer absence is not a grace.
    static constexpr double maxCoverGrace = 86'400;

    // `arguments` excludes the program's own name. The first unknown option,
    // missing value or unusable value ends the parse with an Error, as do
    // options that cannot go together.
    static Action parse(const std::vector<std::string>& arguments);

    // What --help prints: the usage, then each section's options with their
    // defaults, where the host keeps its data and how to stop it.
    static std::string help();
};

}  // namespace vel
