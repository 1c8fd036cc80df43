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
    using Action = std::variant<Run, Help, Diagnostic, CoverTest>;

    static constexpr const char* usage =
        "usage: VelmoraHost [--headless] [--port N] [--relay HOST:PORT] [--name NAME] [--store DIR] "
        "[--test-pattern] [--dry-run-input] [--auto-approve]";

    // `arguments` excludes the program's own name. Never fails: unknown
    // arguments are skipped and unusable values have their table effect.
    static Action parse(const std::vector<std::string>& arguments);
};

}  // namespace vel
