/*
 * Turns the argument list into one action: run the host with a configuration and test hooks, show
 * the help, report an error, or do a diagnostic instead of running. A single table of options
 * drives both directions: parsing looks a row up by name and calls the function it holds, and the
 * help text is built from the same rows. Arguments are read left to right and the first one that
 * cannot be used ends the reading. Checks between options come last, once the configuration is
 * complete. The file system is only looked at; nothing is created.
 */
#include "host/app/CommandLine.hpp"

#include "kit/base/NumberText.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace vel {

namespace {

namespace fs = std::filesystem;
using Section = CommandLine::Section;

// Fixes a relative path to the current folder at parse time, so a later change of folder does not
// move it. The path need not exist. If it cannot be made absolute, the text is kept as typed
// rather than thrown on.
fs::path directoryPath(const std::string& text) {
    std::error_code error;
    auto path = fs::absolute(text, error);
    return error ? fs::path(text) : path;
}

// Time options take only finite, non-negative decimal seconds up to
// `limit`, so a typo can never mean "lock at once" or "wait forever".
std::optional<double> seconds(const std::string& text, double limit = 86'400) {
    auto value = parseDouble(text);
    // The finite test is needed as well as the bounds, because NaN compares false with both and
    // would pass them. With the default limit "0" and "86400" are taken, "-1" and "86401" are not.
    if (!value || !std::isfinite(*value) || *value < 0 || *value > limit) return std::nullopt;
    return value;
}

// Making a file in a folder takes both write and search permission, hence both access bits. A link
// to a folder counts as the folder; a path that cannot be examined counts as not writable.
bool writableFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

// A folder that is there, or that this user can make: its nearest existing
// ancestor is a folder they may write into. Nothing is made here; the host
// makes the folder when the first file comes.
bool usableFolder(const fs::path& path) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // being there. It then fails the folder test and is refused, instead of the search moving on
    // to its parent.
    if (fs::exists(fs::symlink_status(path, error))) return writableFolder(path);
    // Climbs to the nearest thing that exists and lets it decide. For /home/u/a/b with only
    // /home/u present, /home/u is tested. If /home/u/a is a plain file, the climb stops there and
    // the answer is no.
    for (auto parent = path.parent_path();; parent = parent.parent_path()) {
        if (fs::exists(fs::symlink_status(parent, error))) return writableFolder(parent);
        // The root is its own parent, and so is an empty path, so this is what ends the loop when
        // nothing on the way up was found.
        if (parent == parent.parent_path()) return false;
    }
}

// One row per option. A setting's `apply` gets the value (empty for a flag)
// and says whether it could use it; `expects` then says what it takes. A
// test hook's `hook` does the same for the hooks, which never reach the
// engine's configuration. A diagnostic's `ends` turns its folder (the
// current one when none follows) into what the process does instead of
// running the host.
struct Option {
    // Compared as a whole with the argument, so "--port=7701" matches no row; the value has to be
    // an argument of its own.
    const char* name;
    const char* value;  // nullptr for a flag; in brackets when it may be left out
    // Only groups the rows in the help. What a row changes depends on its function:
    // --warm-up-delay is listed with the test hooks but sets a HostConfig field.
    Section section;
    const char* help;
    // Each row sets exactly one of `apply`, `ends` and `hook`. The parser falls back to `apply`
    // when the other two are empty, and calling an empty std::function throws, so a new row must
    // fill one of them.
    std::function<bool(HostConfig&, const std::string&)> apply = {};
    // Shown only when the value is refused, so rows whose function cannot return false leave it
    // empty.
    const char* expects = "";
    std::function<CommandLine::Action(fs::path)> ends = {};
    std::function<bool(TestHooks&, const std::string&)> hook = {};
};

// With no value the field keeps what it had. T is deduced from both arguments, so a parsed type
// that differs from the field's type does not compile.
template <typename T>
bool assign(T& field, std::optional<T> value) {
    if (!value) return false;
    field = *value;
    return true;
}

// For signed fields, where "-1" parses as a number but makes no sense. Zero passes. The value is
// tested for presence before it is read.
template <typename T>
bool assignNonNegative(T& field, std::optional<T> value) {
    return value && *value >= 0 && assign(field, value);
}

CommandLine::Action snapshot(CommandLine::Snapshot kind, fs::path folder) {
    return CommandLine::Diagnostic{kind, std::move(folder)};
}

const std::vector<Option>& options() {
    using S = CommandLine::Snapshot;
    // Built on the first call and kept for the life of the process, so references and iterators
    // into it stay valid. Within a section, row order is the order in the help.
    static const std::vector<Option> table{
        // --- everyday -----------------------------------------------------------
        {"--headless", nullptr, Section::everyday, "run without the tray application; the log goes to standard output",
         [](HostConfig& c, const std::string&) { return c.headless = true; }},
        {"--port", "N", Section::everyday, "TCP port phones connect to (default 7701; 0 picks a free one)",
         [](HostConfig& c, const std::string& v) { return assign(c.port, parseInteger<std::uint16_t>(v)); },
         "a port from 0 to 65535"},
        {"--relay", "HOST:PORT", Section::everyday,
         "relay for phones away from home (default: the settings' \"relayAddress\"; none is set out of the box)",
         [](HostConfig& c, const std::string& v) {
             // A failed parse empties the field, which does no harm: returning false makes the
             // parser give an Error and drop the whole configuration.
             c.relayOverride = RelayEndpoint::parse(v);
             return c.relayOverride.has_value();
         },
         "HOST or HOST:PORT"},
        {"--name", "NAME", Section::everyday, "name phones see (default: this computer's name)",
         [](HostConfig& c, const std::string& v) {
             // Only a wholly blank or empty name is refused. Spaces around a name are stored as
             // typed.
             if (v.find_first_not_of(" \t\r\n") == std::string::npos) return false;
             c.nameOverride = v;
             return true;
         },
         "a name that is not blank"},
        {"--store", "DIR", Section::everyday,
         "folder of the host identity and paired phones (default: ~/.local/share/Velmora Host)",
         [](HostConfig& c, const std::string& v) { return (c.storeDirectory = directoryPath(v)), true; }},
        {"--downloads", "DIR", Section::everyday, "folder for files from phones (default: the XDG download folder)",
         [](HostConfig& c, const std::string& v) {
             // This tests the folder at the moment of parsing. It may still be missing afterwards,
             // so code that writes there has to make it and cope with failure.
             if (v.empty() || !usableFolder(directoryPath(v))) return false;
             c.downloadsDirectory = directoryPath(v);
             return true;
         },
         "a folder this user can write into, or make"},
        {"--test-pattern", nullptr, Section::everyday,
         "stream a synthetic desktop and a 440 Hz tone instead of the screen and its sound",
         [](HostConfig& c, const std::string&) { return c.testPattern = true; }},
        {"--dry-run-input", nullptr, Section::everyday, "print the phone's input as \"input:\" lines instead of posting it",
         [](HostConfig& c, const std::string&) { return c.dryRunInput = true; }},
        {"--auto-approve", nullptr, Section::everyday, "accept every pairing request (only on a network you trust)",
         [](HostConfig& c, const std::string&) { return c.autoApprovePairing = true; }},
        {"--map-port", nullptr, Section::everyday, "ask the router to forward the port",
         [](HostConfig& c, const std::string&) { return c.mapPort = true; }},
        {"--cover-grace", "S", Section::everyday,
         "how long a phone that left may stay away before the covered screen locks (seconds, default 60, at most a day)",
         [](HostConfig& c, const std::string& v) {
             // The limit comes from the class constant, while the help and `expects` texts spell
             // it out by hand; change them together.
             return assign(c.coverGrace, seconds(v, CommandLine::maxCoverGrace));
         },
         "seconds from 0 to 86400"},
        {"--launched-at-login", nullptr, Section::everyday, "started by the desktop at login (open no window)",
         [](HostConfig& c, const std::string&) { return c.launchedAtLogin = true; }},

        // --- diagnostics ----------------------------------------------------------
        {"--setup-snapshot", "[DIR]", Section::diagnostics, "draw the setup window's pages into DIR", {}, "",
         [](fs::path d) { return snapshot(S::setup, std::move(d)); }},
        {"--window-snapshot", "[DIR]", Section::diagnostics, "draw the settings window's panes into DIR", {}, "",
         [](fs::path d) { return snapshot(S::window, std::move(d)); }},
        {"--menu-snapshot", "[DIR]", Section::diagnostics, "draw the tray popover into DIR", {}, "",
         [](fs::path d) { return snapshot(S::menu, std::move(d)); }},
        {"--anywhere-snapshot", "[DIR]", Section::diagnostics, "draw the router status views into DIR", {}, "",
         [](fs::path d) { return snapshot(S::anywhere, std::move(d)); }},
        {"--cover-snapshot", "[DIR]", Section::diagnostics, "draw the screen cover's states into DIR", {}, "",
         [](fs::path d) { return snapshot(S::cover, std::move(d)); }},
        {"--room-snapshot", "[DIR]", Section::diagnostics, "draw the no-tray notice into DIR", {}, "",
         [](fs::path d) { return snapshot(S::room, std::move(d)); }},
        {"--cover-test", "[DIR]", Section::diagnostics,
         "check the screen cover on this X display and write a report into DIR", {}, "",
         [](fs::path d) { return CommandLine::Action(CommandLine::CoverTest{std::move(d)}); }},
        {"--menu-test", "DIR", Section::diagnostics, "click the tray icon, check the popover and write a report into DIR",
         [](HostConfig& c, const std::string& v) { return (c.menuTest = directoryPath(v)), true; }},
        {"--menu-test-display", "N", Section::diagnostics, "X display number for the menu self-test (default 0)",
         [](HostConfig& c, const std::string& v) {
             return assignNonNegative(c.menuTestDisplay, parseInteger<std::int64_t>(v));
         },
         "a display number from 0"},
        {"--menu-test-warmup", "S", Section::diagnostics, "seconds before the menu self-test starts (default 0)",
         [](HostConfig& c, const std::string& v) { return assign(c.menuTestWarmup, seconds(v)); },
         "seconds from 0 to 86400"},
        {"--menu-preview", nullptr, Section::diagnostics, "open the tray popover at start",
         [](HostConfig& c, const std::string&) { return c.menuPreview = true; }},
        {"--cover-dry-run", nullptr, Section::diagnostics,
         "run the screen cover's logic without covering the screen; it logs what it would do",
         [](HostConfig& c, const std::string&) { return c.coverDryRun = true; }},

        // --- test hooks -----------------------------------------------------------
        {"--hold-picture", nullptr, Section::testHooks, "send no new picture until one is painted",
         {}, "", {}, [](TestHooks& h, const std::string&) { return h.holdPicture = true; }},
        {"--fake-prompt", nullptr, Section::testHooks, "report a system prompt on the screen",
         {}, "", {}, [](TestHooks& h, const std::string&) { return h.fakePrompt = true; }},
        {"--fake-asleep", "N", Section::testHooks, "report the display asleep for the first N tries (default 0)",
         {}, "a count from 0", {},
         [](TestHooks& h, const std::string& v) {
             return assignNonNegative(h.fakeAsleep, parseInteger<std::int64_t>(v));
         }},
        {"--warm-up-delay", "S", Section::testHooks, "seconds before the video encoder warms up (default 0)",
         [](HostConfig& c, const std::string& v) { return assign(c.warmUpDelay, seconds(v)); },
         "seconds from 0 to 86400"},
    };
    return table;
}

// Options that each make sense alone but not together.
std::optional<std::string> conflict(const HostConfig& config) {
    // Works on the finished configuration, so the order of the two options on the command line
    // does not matter. Only the first conflict found is reported.
    if (config.menuPreview && config.headless)
        return "--menu-preview opens the tray popover, which --headless leaves out";
    if (config.menuTest && config.headless) return "--menu-test clicks the tray icon, which --headless leaves out";
    return std::nullopt;
}

std::string optionLine(const std::string& name, const std::string& help) {
    std::string padded = name;
    // Pads the name to 28 characters so the help texts line up: "--port N" has 8 and gets 20
    // spaces. A name of 27 or more pushes its own help text to the right, but two spaces still
    // separate them.
    padded.resize(std::max<std::size_t>(name.size() + 2, 28), ' ');
    return "  " + padded + help + "\n";
}

}  // namespace

// Repeating a setting is allowed and the last value wins. Help, an error or a diagnostic returns
// at once, leaving later arguments unread and discarding the settings gathered so far.
CommandLine::Action CommandLine::parse(const std::vector<std::string>& arguments) {
    HostConfig config;
    TestHooks hooks;
    std::size_t cursor = 0;
    // The value of an option: the next argument whatever it looks like, or none.
    auto next = [&]() -> std::optional<std::string> {
        if (cursor >= arguments.size()) return std::nullopt;
        return arguments[cursor++];
    };

    while (cursor < arguments.size()) {
        const std::string& argument = arguments[cursor++];
        // Handled outside the table, so help() adds its line by hand. It counts only where an
        // option is expected: in "--port --help" the second word is the value of --port and gives
        // an error.
        if (argument == "--help" || argument == "-h") return Help{};

        const auto& table = options();
        auto option = std::find_if(table.begin(), table.end(), [&](const Option& o) { return argument == o.name; });
        if (option == table.end()) return Error{"unknown option " + argument};
        // Whatever follows is taken as the folder, so it must come directly after the option. The
        // conflict check below is not reached on this path.
        if (option->ends) return option->ends(directoryPath(next().value_or(".")));
        std::string value;
        // A flag has no value text and takes nothing from the list, so its function gets the empty
        // string.
        if (option->value) {
            auto given = next();
            if (!given) return Error{argument + " needs a value (" + option->value + ")"};
            value = *given;
        }
        // "--port 70000" ends here as "unusable value for --port: 70000 (a port from 0 to 65535)".
        if (!(option->hook ? option->hook(hooks, value) : option->apply(config, value)))
            return Error{"unusable value for " + argument + ": " + value + " (" + option->expects + ")"};
    }
    if (auto why = conflict(config)) return Error{*why};
    return Run{config, hooks};
}

std::string CommandLine::help() {
    const auto section = [](Section wanted) {
        std::string text;
        for (const auto& option : options()) {
            if (option.section != wanted) continue;
            // Joins name and value as typed, such as "--port N"; the brackets in "[DIR]" are part
            // of the row's text and only inform the reader.
            text += optionLine(std::string(option.name) + (option.value ? std::string(" ") + option.value : ""),
                               option.help);
        }
        return text;
    };
    return std::string(usage) + "\n\nOptions:\n" + section(Section::everyday) +
           optionLine("--help, -h", "this text") +
           "\nDiagnostics (checks and pictures of the host's windows and cover; a snapshot or test writes into\n"
           "DIR, the current folder when left out, and ends without running the host):\n" +
           section(Section::diagnostics) +
           "\nTest hooks (for Velmora Host's own tests: they make the host report what is not so):\n" +
           section(Section::testHooks) +
           "\n"
           "Paired phones and the host identity: --store DIR, else $XDG_DATA_HOME/Velmora Host\n"
           "  (~/.local/share/Velmora Host). Settings: $XDG_CONFIG_HOME/velmora-host/defaults.json\n"
           "  (~/.config/velmora-host/defaults.json).\n"
           "The log: standard output with --headless; else the journal (journalctl -t VelmoraHost),\n"
           "  and standard error too when it is a terminal or no journal is reachable.\n"
           "Stop the host with Ctrl+C (SIGINT) or SIGTERM.\n";
}

}  // namespace vel
