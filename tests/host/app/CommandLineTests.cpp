/*
 * Checks what CommandLine::parse() makes of its arguments, a variant that holds a run, an error,
 * help, a diagnostic or a cover test, and what the help and usage texts say. Most of it is tables:
 * a row gives arguments and either the edits that turn a default configuration into the expected
 * one or the exact error message. Comparing whole objects with edited defaults also shows an
 * option that touches a field besides its own. The later tests pin the order: parsing goes from
 * left to right, and help, a diagnostic or a bad argument ends it on the spot.
 */
#include "host/app/CommandLine.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

using namespace vel;
using vel::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// Unwraps the run from what parse() gives. Another outcome fails the calling test without stopping
// it, and a default run comes back so that the comparisons after it still have something to read.
CommandLine::Run runOf(std::vector<std::string> arguments) {
    auto action = CommandLine::parse(arguments);
    auto* run = std::get_if<CommandLine::Run>(&action);
    if (!run) {
        ADD_FAILURE() << "not a run";
        return {};
    }
    return *run;
}

HostConfig configOf(std::vector<std::string> arguments) { return runOf(std::move(arguments)).config; }

}  // namespace

TEST(HostConfig, defaults) {
    const HostConfig config;
    EXPECT_EQ(config.port, 7701);
    EXPECT_EQ(config.coverGrace, 60);
    EXPECT_FALSE(config.headless || config.testPattern || config.dryRunInput || config.autoApprovePairing ||
                 config.mapPort || config.coverDryRun || config.menuPreview);
    // These are optional values, so the check is that none is set, not that they are blank or
    // zero.
    EXPECT_FALSE(config.relayOverride || config.storeDirectory || config.nameOverride ||
                 config.downloadsDirectory || config.menuTest);
    EXPECT_EQ(config.menuTestDisplay, 0);
    EXPECT_EQ(config.menuTestWarmup, 0);
    EXPECT_EQ(config.warmUpDelay, 0);
    // The option table builds its expected configurations from a default HostConfig, which holds
    // only if parsing no arguments gives that same default.
    EXPECT_EQ(configOf({}), config);
    const TestHooks hooks;
    EXPECT_FALSE(hooks.holdPicture || hooks.fakePrompt);
    EXPECT_EQ(hooks.fakeAsleep, 0);
    EXPECT_EQ(runOf({}).hooks, hooks);
}

TEST(CommandLine, optionTable) {
    // Relative folders are expected back as absolute ones, so "rel" becomes this folder / "rel".
    const fs::path cwd = fs::current_path();
    TempFolder folder;
    // Never made on disk, so the row that asks for "new" below it names a folder whose parent is
    // missing too.
    const auto downloads = folder.path / "Incoming";
    // A row without expectHooks gets one that does nothing, so it still demands that the test
    // hooks stay at their defaults.
    struct Case {
        std::vector<std::string> arguments;
        std::function<void(HostConfig&)> expect;  // applied to the default to give the expected config
        std::function<void(TestHooks&)> expectHooks = [](TestHooks&) {};  // likewise for the test hooks
    };
    // The rows also pin the reading rules. The last of a repeated option wins: 8000 and then 9000
    // gives 9000. An option that needs a value takes the next argument even when it looks like an
    // option, so --name --headless sets a name and leaves headless off. Names keep their outer
    // blanks, and seconds may have a fraction or an exponent: 1e1 is 10.
    const Case cases[] = {
        {{"--headless"}, [](auto& c) { c.headless = true; }},
        {{"--port", "8000"}, [](auto& c) { c.port = 8000; }},
        {{"--port", "+8000"}, [](auto& c) { c.port = 8000; }},
        {{"--port", "0"}, [](auto& c) { c.port = 0; }},
        {{"--port", "8000", "--port", "9000"}, [](auto& c) { c.port = 9000; }},
        {{"--relay", "r.example:7001"}, [](auto& c) { c.relayOverride = RelayEndpoint{"r.example", 7001}; }},
        {{"--name", "--headless"}, [](auto& c) { c.nameOverride = "--headless"; }},
        {{"--name", " Desk "}, [](auto& c) { c.nameOverride = " Desk "; }},
        {{"--store", "/tmp/s"}, [](auto& c) { c.storeDirectory = fs::path("/tmp/s"); }},
        {{"--store", "rel"}, [&](auto& c) { c.storeDirectory = cwd / "rel"; }},
        // A folder that is there, and one that can be made below it.
        {{"--downloads", folder.path.string()}, [&](auto& c) { c.downloadsDirectory = folder.path; }},
        {{"--downloads", (downloads / "new").string()}, [&](auto& c) { c.downloadsDirectory = downloads / "new"; }},
        {{"--launched-at-login"}, [](auto& c) { c.launchedAtLogin = true; }},
        {{"--headless", "--test-pattern", "--dry-run-input", "--auto-approve", "--map-port", "--cover-dry-run",
          "--hold-picture", "--fake-prompt"},
         [](auto& c) {
             // Of the eight flags in this row six land in the configuration and two in the test
             // hooks, so each side has its own edit.
             c.headless = c.testPattern = c.dryRunInput = c.autoApprovePairing = c.mapPort = c.coverDryRun = true;
         },
         [](auto& h) { h.holdPicture = h.fakePrompt = true; }},
        {{"--menu-preview"}, [](auto& c) { c.menuPreview = true; }},
        {{"--cover-grace", "2.5"}, [](auto& c) { c.coverGrace = 2.5; }},
        {{"--cover-grace", "86400"}, [](auto& c) { c.coverGrace = 86400; }},
        {{"--warm-up-delay", "3"}, [](auto& c) { c.warmUpDelay = 3; }},
        {{"--warm-up-delay", "3", "--warm-up-delay", "0"}, [](auto& c) { c.warmUpDelay = 0; }},
        {{"--menu-test-warmup", "1e1"}, [](auto& c) { c.menuTestWarmup = 10; }},
        {{"--menu-test", "/m"}, [](auto& c) { c.menuTest = fs::path("/m"); }},
        {{"--menu-test-display", "2"}, [](auto& c) { c.menuTestDisplay = 2; }},
        {{"--fake-asleep", "3"}, [](auto&) {}, [](auto& h) { h.fakeAsleep = 3; }},
    };
    for (const auto& c : cases) {
        // Fresh objects for each row, or the edits of one row would leak into what the next one
        // expects.
        HostConfig expected;
        c.expect(expected);
        TestHooks expectedHooks;
        c.expectHooks(expectedHooks);
        std::string joined;
        for (const auto& a : c.arguments) joined += a + " ";
        const auto run = runOf(c.arguments);
        EXPECT_EQ(run.config, expected) << joined;
        EXPECT_EQ(run.hooks, expectedHooks) << joined;
    }
}

TEST(CommandLine, unknownOptionsMissingAndUnusableValuesEndTheParseNamingThem) {
    TempFolder folder;
    // A plain file where a folder is wanted: it is refused as the downloads folder itself, and so
    // is a folder below it, which cannot be made.
    const auto file = folder.path / "a-file";
    std::ofstream(file) << "x";
    // Messages are compared whole and repeat the value as it was given, blanks included: " 8000"
    // leaves two blanks after the colon, "8000 " two before the bracket. A number has to fill its
    // argument, so those two are refused, as is 0x3. The limit of 86400 seconds is itself allowed,
    // as the option table shows, while 86400.5 is not. Number parsers such as strtod read nan and
    // inf without complaint, so these rows ask for a range check that stops them too.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--hepl"}, "unknown option --hepl"},
        {{"--headless", "headless"}, "unknown option headless"},
        {{"--HEADLESS"}, "unknown option --HEADLESS"},
        {{"--port"}, "--port needs a value (N)"},
        {{"--name", "Desk", "--name"}, "--name needs a value (NAME)"},
        {{"--port", "abc"}, "unusable value for --port: abc (a port from 0 to 65535)"},
        {{"--port", "70000"}, "unusable value for --port: 70000 (a port from 0 to 65535)"},
        {{"--port", " 8000"}, "unusable value for --port:  8000 (a port from 0 to 65535)"},
        {{"--port", "8000 "}, "unusable value for --port: 8000  (a port from 0 to 65535)"},
        {{"--relay", "r.example:"}, "unusable value for --relay: r.example: (HOST or HOST:PORT)"},
        {{"--name", ""}, "unusable value for --name:  (a name that is not blank)"},
        {{"--name", " \t"}, "unusable value for --name:  \t (a name that is not blank)"},
        {{"--downloads", file.string()},
         "unusable value for --downloads: " + file.string() + " (a folder this user can write into, or make)"},
        {{"--downloads", (file / "below").string()},
         "unusable value for --downloads: " + (file / "below").string() +
             " (a folder this user can write into, or make)"},
        {{"--downloads", ""}, "unusable value for --downloads:  (a folder this user can write into, or make)"},
        {{"--cover-grace", "-1"}, "unusable value for --cover-grace: -1 (seconds from 0 to 86400)"},
        {{"--cover-grace", "nan"}, "unusable value for --cover-grace: nan (seconds from 0 to 86400)"},
        {{"--cover-grace", "1e12"}, "unusable value for --cover-grace: 1e12 (seconds from 0 to 86400)"},
        {{"--cover-grace", "86400.5"}, "unusable value for --cover-grace: 86400.5 (seconds from 0 to 86400)"},
        {{"--cover-grace", "0x3"}, "unusable value for --cover-grace: 0x3 (seconds from 0 to 86400)"},
        {{"--warm-up-delay", "inf"}, "unusable value for --warm-up-delay: inf (seconds from 0 to 86400)"},
        {{"--menu-test-display", "2.0"}, "unusable value for --menu-test-display: 2.0 (a display number from 0)"},
        {{"--menu-test-display", "-5"}, "unusable value for --menu-test-display: -5 (a display number from 0)"},
        {{"--fake-asleep", "x"}, "unusable value for --fake-asleep: x (a count from 0)"},
        {{"--fake-asleep", "-3"}, "unusable value for --fake-asleep: -3 (a count from 0)"},
        // Each is fine alone; together one of them would do nothing.
        {{"--menu-preview", "--headless"}, "--menu-preview opens the tray popover, which --headless leaves out"},
        {{"--headless", "--menu-preview"}, "--menu-preview opens the tray popover, which --headless leaves out"},
        {{"--menu-test", "/m", "--headless"}, "--menu-test clicks the tray icon, which --headless leaves out"},
    };
    for (const auto& [arguments, message] : cases) {
        auto action = CommandLine::parse(arguments);
        auto* error = std::get_if<CommandLine::Error>(&action);
        // Stops the test when the row gave no error, since the next line reads through the
        // pointer.
        ASSERT_TRUE(error) << message;
        EXPECT_EQ(error->message, message);
    }
    // Help and diagnostics met before a bad argument still act.
    EXPECT_TRUE(std::holds_alternative<CommandLine::Help>(CommandLine::parse({"--help", "--hepl"})));
}

TEST(CommandLine, helpListsTheUsersOptionsFirstThenDiagnosticsThenMarkedTestHooks) {
    const auto help = CommandLine::help();
    // Searching backwards from position 0 can match only at the very start, so this says that the
    // help begins with the usage text.
    EXPECT_EQ(help.rfind(CommandLine::usage, 0), 0u);
    const auto diagnostics = help.find("\nDiagnostics");
    const auto hooks = help.find("\nTest hooks (for Velmora Host's own tests");
    // sectionOf() compares offsets with these two, and npos is the largest offset there is:
    // without the Diagnostics heading each option found would count as everyday. Hence the asserts
    // before it is used.
    ASSERT_NE(diagnostics, std::string::npos);
    ASSERT_NE(hooks, std::string::npos);
    ASSERT_LT(diagnostics, hooks);
    // Each option on a line of its own, in its section.
    const auto sectionOf = [&](const std::string& option) {
        // The line break, the indent and the blank after the option keep a mention in running
        // text, or a longer option with the same beginning, from being taken for the option's own
        // line.
        const auto at = help.find("\n  " + option + " ");
        if (at == std::string::npos) return std::string("missing");
        return at < diagnostics ? std::string("everyday") : at < hooks ? std::string("diagnostics") : std::string("hooks");
    };
    for (const char* option : {"--headless", "--port N", "--relay HOST:PORT", "--name NAME", "--store DIR",
                               "--downloads DIR", "--test-pattern", "--dry-run-input", "--auto-approve", "--map-port",
                               "--cover-grace S", "--launched-at-login", "--help, -h"})
        EXPECT_EQ(sectionOf(option), "everyday") << option;
    for (const char* option : {"--setup-snapshot [DIR]", "--window-snapshot [DIR]", "--menu-snapshot [DIR]",
                               "--anywhere-snapshot [DIR]", "--cover-snapshot [DIR]", "--room-snapshot [DIR]",
                               "--cover-test [DIR]", "--menu-test DIR", "--menu-test-display N",
                               "--menu-test-warmup S", "--menu-preview", "--cover-dry-run"})
        EXPECT_EQ(sectionOf(option), "diagnostics") << option;
    // --warm-up-delay is listed here although its value is kept in HostConfig and not in
    // TestHooks; the help's sections do not follow the two structs.
    for (const char* option : {"--hold-picture", "--fake-prompt", "--fake-asleep N", "--warm-up-delay S"})
        EXPECT_EQ(sectionOf(option), "hooks") << option;
    // Each phrase must stand unbroken in the text, so a line break put inside the long one would
    // fail here.
    for (const char* line : {"default 7701", "how long a phone that left may stay away before the covered screen locks",
                             "defaults.json", "Velmora Host", "journalctl -t VelmoraHost", "Ctrl+C"})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    // The search looks at parts of words too: "Machine" would fail it, "machine" would not.
    EXPECT_EQ(help.find("Mac"), std::string::npos);
}

TEST(CommandLine, helpAndDiagnosticsEndTheParseWhereTheyStand) {
    using S = CommandLine::Snapshot;
    const fs::path cwd = fs::current_path();
    EXPECT_TRUE(std::holds_alternative<CommandLine::Help>(CommandLine::parse({"--port", "1", "-h"})));
    EXPECT_TRUE(std::holds_alternative<CommandLine::Help>(CommandLine::parse({"--help", "--menu-snapshot", "x"})));

    // --port is read and passed, --menu-snapshot takes "out" as its folder and ends the parse, and
    // the --help after it is never reached.
    auto diagnostic = CommandLine::parse({"--port", "8000", "--menu-snapshot", "out", "--help"});
    ASSERT_TRUE(std::holds_alternative<CommandLine::Diagnostic>(diagnostic));
    EXPECT_EQ(std::get<CommandLine::Diagnostic>(diagnostic).kind, S::menu);
    EXPECT_EQ(std::get<CommandLine::Diagnostic>(diagnostic).directory, cwd / "out");

    auto last = CommandLine::parse({"--window-snapshot"});
    EXPECT_EQ(std::get<CommandLine::Diagnostic>(last).kind, S::window);
    // Without a folder the working folder is used. Paths are compared part by part, so the
    // trailing "." counts: the same folder written without it would not be equal.
    EXPECT_EQ(std::get<CommandLine::Diagnostic>(last).directory, cwd / ".");

    const std::pair<const char*, S> kinds[] = {{"--setup-snapshot", S::setup}, {"--anywhere-snapshot", S::anywhere},
                                               {"--cover-snapshot", S::cover},  {"--room-snapshot", S::room}};
    // std::get throws when the outcome is not a diagnostic, which also fails the test.
    for (const auto& [option, kind] : kinds)
        EXPECT_EQ(std::get<CommandLine::Diagnostic>(CommandLine::parse({option, "/o"})).kind, kind) << option;

    // The folder may be left out, but an argument that follows is taken as the folder even when it
    // is spelled like an option, so no headless run comes of this.
    auto coverTest = CommandLine::parse({"--cover-test", "--headless"});
    ASSERT_TRUE(std::holds_alternative<CommandLine::CoverTest>(coverTest));
    EXPECT_EQ(std::get<CommandLine::CoverTest>(coverTest).directory, cwd / "--headless");
}

TEST(CommandLine, usageNamesTheEightOptions) {
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(CommandLine::usage,
                 "usage: VelmoraHost [--headless] [--port N] [--relay HOST:PORT] [--name NAME] [--store DIR] "
                 "[--test-pattern] [--dry-run-input] [--auto-approve]");
}
