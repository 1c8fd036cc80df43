// velclient's command line: what each verb takes, and one line naming what
// it refuses.

#include "Options.hpp"

#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

namespace vel::tool {
namespace {

using vel::testing::TempFolder;

// Puts --store first, so the cases can leave out what every command line needs. The list is taken
// by value because it is changed here.
std::optional<Options> parsed(std::vector<std::string> arguments, std::string& error) {
    arguments.insert(arguments.begin(), {"--store", "/tmp/phone"});
    return parseOptions(arguments, error);
}

TEST(VelclientOptions, connectTakesItsOptions) {
    TempFolder folder;
    // No file is created at this path, so the parser has to accept a script that does not exist
    // yet; a folder is refused in the test below.
    const auto script = folder.path / "touches.txt";
    std::string error;
    auto options = parsed({"connect", "--lan", "192.168.1.20", "--seconds", "2.5", "--audio", "--host", "abc",
                           "--script", script.string()},
                          error);
    ASSERT_TRUE(options) << error;
    const auto& connect = std::get<ConnectCommand>(options->command);
    EXPECT_EQ(connect.seconds, 2.5);
    EXPECT_TRUE(connect.audio);
    EXPECT_EQ(connect.hostID, "abc");
    EXPECT_EQ(connect.script, script);
    EXPECT_EQ(parsed({"connect", "--lan", "h", "--seconds", "+3"}, error).has_value(), true) << error;

    // This replaces the value `connect` refers into, so checks on `connect` must stay above.
    options = parsed({"pair", "192.168.1.20:7000"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(std::holds_alternative<PairCommand>(options->command));
}

TEST(VelclientOptions, refusesWhatItCannotUseNamingIt) {
    TempFolder folder;
    // Seconds must be a plain decimal number to the last character, finite and not negative:
    // "3abc" fails for its tail, "0x3" for being hexadecimal. With "--audio pair h" the option
    // comes before the verb, so whether they go together can be judged only once the verb is
    // known.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"connect", "--lan", "h", "--seconds", "3abc"}, "not a number of seconds: 3abc"},
        {{"connect", "--lan", "h", "--seconds", "0x3"}, "not a number of seconds: 0x3"},
        {{"connect", "--lan", "h", "--seconds", "-1"}, "not a number of seconds: -1"},
        {{"connect", "--lan", "h", "--seconds", "inf"}, "not a number of seconds: inf"},
        {{"connect", "--lan", "h", "--seconds", ""}, "not a number of seconds: "},
        {{"pair", "h", "--seconds", "3"}, "--seconds goes with connect, not pair"},
        {{"pair", "h", "--lan", "h"}, "--lan goes with connect, not pair"},
        {{"--audio", "pair", "h"}, "--audio goes with connect, not pair"},
        {{"pair", "h", "--host", "abc"}, "--host goes with connect, not pair"},
        {{"pair", "h", "--relay", "r:7700"}, "--relay goes with connect, not pair"},
        {{"connect", "--lan", "h", "--script", folder.path.string()},
         "--script needs a file, and " + folder.path.string() + " is a folder"},
        {{"connect"}, "connect needs --lan, --internet or --relay"},
        {{"connect", "--lan"}, "--lan needs a value"},
        {{"pair"}, "pair needs a value"},
        {{"connect", "--lan", "h", "--frobnicate"}, "unknown argument: --frobnicate"},
        {{}, "say pair or connect"},
    };
    for (const auto& [arguments, message] : cases) {
        // New for each case, so a message left by the case before cannot pass for this one.
        std::string error;
        EXPECT_FALSE(parsed(arguments, error)) << message;
        EXPECT_EQ(error, message);
    }
    std::string error;
    // Calls parseOptions directly, since parsed() would add the --store whose absence is tested.
    EXPECT_FALSE(parseOptions({"pair", "h"}, error));
    EXPECT_EQ(error, "--store is required");
}

}  // namespace
}  // namespace vel::tool
