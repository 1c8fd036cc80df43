/*
 * Checks how a list of arguments becomes one of the parser's outcomes: a run with its
 * configuration, an error with its message, help, a diagnostic or a cover test. Arguments are read
 * from left to right, and the first one that settles the outcome ends the parse, so their order
 * matters throughout. Tables pair arguments with the expected result, and configOf unwraps the
 * configuration for tests that expect a run.
 */
#include "host/engine/CommandLine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vel;
namespace fs = std::filesystem;

namespace {

// For any outcome other than a run this records a failure and returns a default configuration. The
// calling test then goes on but has already failed, even if the default happens to match what it
// expected.
HostConfig configOf(std::vector<std::string> arguments) {
    auto action = CommandLine::parse(arguments);
    // The pointer leads into action, so the variant must be a named local that lives until the
    // configuration has been copied out.
    auto* run = std::get_if<CommandLine::Run>(&action);
    if (!run) {
        ADD_FAILURE() << "not a run";
        return {};
    }
    return run->config;
}

}  // namespace

TEST(HostConfig, defaults) {
    const HostConfig config;
    EXPECT_EQ(config.port, 7701);
    EXPECT_EQ(config.coverGrace, 60);
    EXPECT_FALSE(config.headless || config.testPattern || config.dryRunInput || config.autoApprovePairing ||
                 config.mapPort || config.coverDryRun || config.menuPreview || config.holdPicture ||
                 config.fakePrompt);
    // These are optionals, so the test is whether a value is present, not what it holds.
    EXPECT_FALSE(config.relayOverride || config.storeDirectory || config.nameOverride ||
                 config.downloadsDirectory || config.menuTest);
    EXPECT_EQ(config.menuTestDisplay, 0);
    EXPECT_EQ(config.fakeAsleep, 0);
    EXPECT_EQ(config.menuTestWarmup, 0);
    EXPECT_EQ(config.warmUpDelay, 0);
    // Compares the whole configuration, so an empty command line can't differ even in a field not
    // named above.
    EXPECT_EQ(configOf({}), config);
}

TEST(CommandLine, optionTable) {
    // Relative folders are expected as absolute paths under the current directory: "rel" becomes
    // cwd / "rel", while "/tmp/s" stays as it is.
    const fs::path cwd = fs::current_path();
    struct Case {
        std::vector<std::string> arguments;
        std::function<void(HostConfig&)> expect;  // applied to the default to give the expected config
    };
    // An option that needs a value takes the next word whatever it looks like, so "--name
    // --headless" sets the name and leaves headless off. When an option is repeated the last value
    // wins: 8000 and then 9000 gives 9000, and a delay of 3 can be set back to 0.
    const Case cases[] = {
        {{"--headless"}, [](auto& c) { c.headless = true; }},
        {{"--port", "8000"}, [](auto& c) { c.port = 8000; }},
        {{"--port", "+8000"}, [](auto& c) { c.port = 8000; }},
        {{"--port", "0"}, [](auto& c) { c.port = 0; }},
        {{"--port", "8000", "--port", "9000"}, [](auto& c) { c.port = 9000; }},
        {{"--relay", "r.example:7001"}, [](auto& c) { c.relayOverride = RelayEndpoint{"r.example", 7001}; }},
        {{"--name", "--headless"}, [](auto& c) { c.nameOverride = "--headless"; }},
        {{"--store", "/tmp/s"}, [](auto& c) { c.storeDirectory = fs::path("/tmp/s"); }},
        {{"--store", "rel"}, [&](auto& c) { c.storeDirectory = cwd / "rel"; }},
        {{"--downloads", "/d"}, [](auto& c) { c.downloadsDirectory = fs::path("/d"); }},
        {{"--launched-at-login"}, [](auto& c) { c.launchedAtLogin = true; }},
        {{"--test-pattern", "--dry-run-input", "--auto-approve", "--map-port", "--cover-dry-run",
          "--menu-preview", "--hold-picture", "--fake-prompt"},
         [](auto& c) {
             c.testPattern = c.dryRunInput = c.autoApprovePairing = c.mapPort = c.coverDryRun = c.menuPreview =
                 c.holdPicture = c.fakePrompt = true;
         }},
        {{"--cover-grace", "2.5"}, [](auto& c) { c.coverGrace = 2.5; }},
        {{"--warm-up-delay", "3"}, [](auto& c) { c.warmUpDelay = 3; }},
        {{"--warm-up-delay", "3", "--warm-up-delay", "0"}, [](auto& c) { c.warmUpDelay = 0; }},
        {{"--menu-test-warmup", "1e1"}, [](auto& c) { c.menuTestWarmup = 10; }},
        {{"--menu-test", "/m"}, [](auto& c) { c.menuTest = fs::path("/m"); }},
        {{"--menu-test-display", "-2"}, [](auto& c) { c.menuTestDisplay = -2; }},
        {{"--fake-asleep", "3"}, [](auto& c) { c.fakeAsleep = 3; }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh default and changes only what its option should change.
        // Comparing whole configurations therefore also catches an option that touches another
        // field.
        HostConfig expected;
        c.expect(expected);
        std::string joined;
        for (const auto& a : c.arguments) joined += a + " ";
        EXPECT_EQ(configOf(c.arguments), expected) << joined;
    }
}

TEST(CommandLine, unknownOptionsMissingAndUnusableValuesEndTheParseNamingThem) {
    // Names must match exactly, including case. Numbers must use up the whole text, so a space on
    // either side is refused, as is "2.0" where a whole number is wanted. Port 70000 is above the
    // 65535 a port can hold, and the seconds must be finite and not negative. The message repeats
    // the value unchanged, which is why " 8000" leaves two spaces after the colon.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--hepl"}, "unknown option --hepl"},
        {{"--headless", "headless"}, "unknown option headless"},
        {{"--HEADLESS"}, "unknown option --HEADLESS"},
        {{"--port"}, "--port needs a value (N)"},
        {{"--name", "Desk", "--name"}, "--name needs a value (NAME)"},
        {{"--port", "abc"}, "unusable value for --port: abc"},
        {{"--port", "70000"}, "unusable value for --port: 70000"},
        {{"--port", " 8000"}, "unusable value for --port:  8000"},
        {{"--port", "8000 "}, "unusable value for --port: 8000 "},
        {{"--relay", "r.example:"}, "unusable value for --relay: r.example:"},
        {{"--cover-grace", "-1"}, "unusable value for --cover-grace: -1"},
        {{"--cover-grace", "nan"}, "unusable value for --cover-grace: nan"},
        {{"--warm-up-delay", "inf"}, "unusable value for --warm-up-delay: inf"},
        {{"--menu-test-display", "2.0"}, "unusable value for --menu-test-display: 2.0"},
        {{"--fake-asleep", "x"}, "unusable value for --fake-asleep: x"},
    };
    for (const auto& [arguments, message] : cases) {
        auto action = CommandLine::parse(arguments);
        auto* error = std::get_if<CommandLine::Error>(&action);
        // Has to stop the test here, since the next line reads through the pointer, which is null
        // for any other outcome.
        ASSERT_TRUE(error) << message;
        EXPECT_EQ(error->message, message);
    }
    // Help and diagnostics met before a bad argument still act.
    EXPECT_TRUE(std::holds_alternative<CommandLine::Help>(CommandLine::parse({"--help", "--hepl"})));
}

TEST(CommandLine, helpNamesEveryOptionTheDataFoldersAndHowToStop) {
    const auto help = CommandLine::help();
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the help begins with the usage text.
    EXPECT_EQ(help.rfind(CommandLine::usage, 0), 0u);
    // Only fragments are looked for, so the rest of the wording can change without breaking the
    // test.
    for (const char* line : {"--port N", "default 7701", "--auto-approve", "--downloads DIR", "defaults.json",
                             "Velmora Host", "Ctrl+C"})
        EXPECT_NE(help.find(line), std::string::npos) << line;
}

TEST(CommandLine, helpAndDiagnosticsEndTheParseWhereTheyStand) {
    using S = CommandLine::Snapshot;
    const fs::path cwd = fs::current_path();
    EXPECT_TRUE(std::holds_alternative<CommandLine::Help>(CommandLine::parse({"--port", "1", "-h"})));
    // Help comes first and ends the parse, so the snapshot option after it is never reached. The
    // next case is the reverse: the snapshot takes "out" as its folder and the later --help has no
    // effect.
    EXPECT_TRUE(std::holds_alternative<CommandLine::Help>(CommandLine::parse({"--help", "--menu-snapshot", "x"})));

    auto diagnostic = CommandLine::parse({"--port", "8000", "--menu-snapshot", "out", "--help"});
    ASSERT_TRUE(std::holds_alternative<CommandLine::Diagnostic>(diagnostic));
    EXPECT_EQ(std::get<CommandLine::Diagnostic>(diagnostic).kind, S::menu);
    EXPECT_EQ(std::get<CommandLine::Diagnostic>(diagnostic).directory, cwd / "out");

    // As the last word it has no folder to take, and unlike --port this is no error: the current
    // directory is used. Paths compare piece by piece without being tidied, so the expected value
    // needs the trailing dot.
    auto last = CommandLine::parse({"--window-snapshot"});
    EXPECT_EQ(std::get<CommandLine::Diagnostic>(last).kind, S::window);
    EXPECT_EQ(std::get<CommandLine::Diagnostic>(last).directory, cwd / ".");

    const std::pair<const char*, S> kinds[] = {{"--setup-snapshot", S::setup}, {"--anywhere-snapshot", S::anywhere},
                                               {"--cover-snapshot", S::cover},  {"--room-snapshot", S::room}};
    // std::get throws if the outcome is of another type, which fails the test without a separate
    // check.
    for (const auto& [option, kind] : kinds)
        EXPECT_EQ(std::get<CommandLine::Diagnostic>(CommandLine::parse({option, "/o"})).kind, kind) << option;

    // The folder is again simply the next word, so "--headless" becomes a directory name here and
    // not a switch.
    auto coverTest = CommandLine::parse({"--cover-test", "--headless"});
    ASSERT_TRUE(std::holds_alternative<CommandLine::CoverTest>(coverTest));
    EXPECT_EQ(std::get<CommandLine::CoverTest>(coverTest).directory, cwd / "--headless");
}

TEST(CommandLine, usageNamesTheEightOptions) {
    // The text must match to the character. Options outside this short list, such as --downloads,
    // appear in the longer help instead.
    EXPECT_STREQ(CommandLine::usage,
                 "usage: VelmoraHost [--headless] [--port N] [--relay HOST:PORT] [--name NAME] [--store DIR] "
                 "[--test-pattern] [--dry-run-input] [--auto-approve]");
}
