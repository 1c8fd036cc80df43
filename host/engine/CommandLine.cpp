/*
 * Turns the program's arguments into one Action, read from left to right. parse() tries each
 * argument as a snapshot option first, then as --cover-test or help, which end the parse at once,
 * and last against the option table, whose rows write into a HostConfig. That config is returned
 * only when the arguments ran out without trouble; otherwise the caller gets an Error with one
 * line of text. help() prints the same table, so a new row is both parsed and documented.
 */
#include "host/engine/CommandLine.hpp"

#include "kit/base/NumberText.hpp"

#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace vel {

namespace {

// A relative path is fixed against the working directory of this moment; the folder need not
// exist. If that fails the text is kept as given, and the option still counts as usable.
std::filesystem::path directoryPath(const std::string& text) {
    std::error_code error;
    auto path = std::filesystem::absolute(text, error);
    return error ? std::filesystem::path(text) : path;
}

// Time options take only finite, non-negative seconds, so a typo can never
// mean "lock at once" or "wait forever".
std::optional<double> seconds(const std::string& text) {
    auto value = parseDouble(text);
    // NaN is not below 0, so only the finite test stops it. Zero passes.
    if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
    return value;
}

// One row per option that sets a field. `apply` gets the value (empty for a
// flag) and says whether it could use it.
struct Option {
    // Compared with the whole argument, so `--port=8000` matches no row.
    const char* name;
    // Decides whether parse() takes the next argument, and names it in the help and in the
    // missing-value error.
    const char* value;  // nullptr for a flag
    const char* help;
    std::function<bool(HostConfig&, const std::string&)> apply;
};

// Leaves the field untouched when the text gave no value. T is deduced from both arguments, so a
// row must parse to exactly its field's type, such as std::uint16_t for the port; anything else
// doesn't compile.
template <typename T>
bool assign(T& field, std::optional<T> value) {
    if (!value) return false;
    field = *value;
    return true;
}

const std::vector<Option>& options() {
    // Built on the first call and shared after that. The help lists the rows in this order. A
    // flag's assignment yields true, which doubles as its report of success.
    static const std::vector<Option> table{
        {"--headless", nullptr, "run without the tray application",
         [](HostConfig& c, const std::string&) { return c.headless = true; }},
        {"--port", "N", "TCP port phones connect to (default 7701; 0 picks a free one)",
         [](HostConfig& c, const std::string& v) { return assign(c.port, parseInteger<std::uint16_t>(v)); }},
        {"--relay", "HOST:PORT", "relay for phones away from home (default: the saved setting)",
         [](HostConfig& c, const std::string& v) {
             // A failed parse leaves this empty; parse() then returns an Error and drops the whole
             // config.
             c.relayOverride = RelayEndpoint::parse(v);
             return c.relayOverride.has_value();
         }},
        {"--name", "NAME", "name phones see (default: this computer's name)",
         [](HostConfig& c, const std::string& v) { return (c.nameOverride = v), true; }},
        {"--store", "DIR", "folder of the host identity and paired phones (default: ~/.local/share/Velmora Host)",
         [](HostConfig& c, const std::string& v) { return (c.storeDirectory = directoryPath(v)), true; }},
        {"--test-pattern", nullptr, "stream a synthetic desktop and a 440 Hz tone instead of the screen",
         [](HostConfig& c, const std::string&) { return c.testPattern = true; }},
        {"--dry-run-input", nullptr, "print the phone's input as \"input:\" lines instead of posting it",
         [](HostConfig& c, const std::string&) { return c.dryRunInput = true; }},
        {"--auto-approve", nullptr, "accept every pairing request (only on a network you trust)",
         [](HostConfig& c, const std::string&) { return c.autoApprovePairing = true; }},
        {"--map-port", nullptr, "ask the router to forward the port",
         [](HostConfig& c, const std::string&) { return c.mapPort = true; }},
        {"--cover-grace", "S", "seconds of local use before the covered screen locks (default 60)",
         [](HostConfig& c, const std::string& v) { return assign(c.coverGrace, seconds(v)); }},
        {"--cover-dry-run", nullptr, "run the screen cover's logic without covering the screen",
         [](HostConfig& c, const std::string&) { return c.coverDryRun = true; }},
        {"--menu-preview", nullptr, "open the tray popover at start",
         [](HostConfig& c, const std::string&) { return c.menuPreview = true; }},
        {"--menu-test", "DIR", "run the tray menu's self-test into DIR",
         [](HostConfig& c, const std::string& v) { return (c.menuTest = directoryPath(v)), true; }},
        {"--menu-test-display", "N", "display for the menu self-test (default 0)",
         [](HostConfig& c, const std::string& v) {
             return assign(c.menuTestDisplay, parseInteger<std::int64_t>(v));
         }},
        {"--menu-test-warmup", "S", "seconds before the menu self-test starts (default 0)",
         [](HostConfig& c, const std::string& v) { return assign(c.menuTestWarmup, seconds(v)); }},
        {"--hold-picture", nullptr, "send no new picture until one is painted",
         [](HostConfig& c, const std::string&) { return c.holdPicture = true; }},
        {"--fake-prompt", nullptr, "report a system prompt on the screen",
         [](HostConfig& c, const std::string&) { return c.fakePrompt = true; }},
        {"--fake-asleep", "N", "report the display asleep for the first N tries (default 0)",
         [](HostConfig& c, const std::string& v) { return assign(c.fakeAsleep, parseInteger<std::int64_t>(v)); }},
        {"--warm-up-delay", "S", "seconds before the video encoder warms up (default 0)",
         [](HostConfig& c, const std::string& v) { return assign(c.warmUpDelay, seconds(v)); }},
        {"--launched-at-login", nullptr, "started by the desktop at login (open no window)",
         [](HostConfig& c, const std::string&) { return c.launchedAtLogin = true; }},
        {"--downloads", "DIR", "folder for files from phones (default: the XDG download folder)",
         [](HostConfig& c, const std::string& v) { return (c.downloadsDirectory = directoryPath(v)), true; }},
    };
    return table;
}

const std::map<std::string, CommandLine::Snapshot>& snapshots() {
    using S = CommandLine::Snapshot;
    static const std::map<std::string, S> table{
        {"--setup-snapshot", S::setup}, {"--anywhere-snapshot", S::anywhere}, {"--cover-snapshot", S::cover},
        {"--window-snapshot", S::window}, {"--room-snapshot", S::room},      {"--menu-snapshot", S::menu},
    };
    return table;
}

}  // namespace

CommandLine::Action CommandLine::parse(const std::vector<std::string>& arguments) {
    // Starts from the defaults in HostConfig. An option given twice is applied twice, so the last
    // one wins: `--port 8000 --port 9000` ends with 9000.
    HostConfig config;
    std::size_t cursor = 0;
    // The value of an option: the next argument whatever it looks like, or none.
    auto next = [&]() -> std::optional<std::string> {
        // So `--name --headless` names the host `--headless` and leaves the tray on.
        if (cursor >= arguments.size()) return std::nullopt;
        return arguments[cursor++];
    };

    while (cursor < arguments.size()) {
        const std::string& argument = arguments[cursor++];
        // A diagnostic drops the options set before it and leaves what follows its folder unread:
        // `--port 8000 --menu-snapshot out --nope` gives the menu snapshot into `out`. A bad
        // option ahead of it still ends the parse first. Without a folder the current directory is
        // used.
        if (auto snapshot = snapshots().find(argument); snapshot != snapshots().end())
            return Diagnostic{snapshot->second, directoryPath(next().value_or("."))};
        if (argument == "--cover-test") return CoverTest{directoryPath(next().value_or("."))};
        if (argument == "--help" || argument == "-h") return Help{};

        const auto& table = options();
        auto option = std::find_if(table.begin(), table.end(), [&](const Option& o) { return argument == o.name; });
        if (option == table.end()) return Error{"unknown option " + argument};
        std::string value;
        if (option->value) {
            auto given = next();
            if (!given) return Error{argument + " needs a value (" + option->value + ")"};
            value = *given;
        }
        if (!option->apply(config, value)) return Error{"unusable value for " + argument + ": " + value};
    }
    return Run{config};
}

std::string CommandLine::help() {
    std::string text = std::string(usage) + "\n\nOptions:\n";
    for (const auto& option : options()) {
        std::string name = std::string(option.name) + (option.value ? std::string(" ") + option.value : "");
        // Pads to 26 columns, with at least two spaces after the name: `--port N` has 8 characters
        // and gets 18 spaces, while a name of 25 would widen its line to 27.
        name.resize(std::max<std::size_t>(name.size() + 2, 26), ' ');
        text += "  " + name + option.help + "\n";
    }
    // Help has no row, since parse() answers it before the table, so its line is written out here
    // in the same columns.
    text +=
        "  --help, -h                this text\n"
        "\n"
        "Paired phones and the host identity: --store DIR, else $XDG_DATA_HOME/Velmora Host\n"
        "  (~/.local/share/Velmora Host). Settings: $XDG_CONFIG_HOME/velmora-host/defaults.json\n"
        "  (~/.config/velmora-host/defaults.json).\n"
        "Stop the host with Ctrl+C (SIGINT) or SIGTERM.\n";
    return text;
}

}  // namespace vel
