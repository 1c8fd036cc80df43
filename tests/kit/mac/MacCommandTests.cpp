#include "kit/mac/FrontAppInfo.hpp"
#include "kit/mac/MacCommand.hpp"
#include "kit/mac/StatusRequest.hpp"
#include "tests/support/JsonPayloadChecks.hpp"

#include <gtest/gtest.h>

using namespace vel;
using vel::testing::expectJsonForm;
using vel::testing::expectStrictKeys;
using Action = MacCommand::Action;

TEST(MacCommand, actionRawTextIsTheCaseName) {
    const std::pair<Action, const char*> cases[] = {
        {Action::status, "status"},         {Action::lock, "lock"},
        {Action::keepAwake, "keepAwake"},   {Action::playPause, "playPause"},
        {Action::next, "next"},             {Action::previous, "previous"},
        {Action::showSpace, "showSpace"},   {Action::setClipboard, "setClipboard"},
        {Action::getClipboard, "getClipboard"}, {Action::wakeDisplay, "wakeDisplay"},
    };
    ASSERT_EQ(allCases<Action>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [action, text] = cases[i];
        EXPECT_EQ(allCases<Action>()[i], action);
        EXPECT_EQ(rawValue(action), text);
        EXPECT_EQ(fromRawValue<Action>(text), action);
    }
    for (const char* text : {"Lock", "keepawake", "", "status "}) EXPECT_EQ(fromRawValue<Action>(text), std::nullopt);
}

TEST(MacCommand, jsonForm) {
    expectJsonForm(MacCommand{Action::lock}, R"({"action":"lock"})");
    constexpr std::string_view full =
        R"({"action":"showSpace","icons":true,"on":true,"space":18446744073709551615,"text":"hello"})";
    expectJsonForm(MacCommand{Action::showSpace, true, 18446744073709551615u, "hello", true}, full);
    expectStrictKeys<MacCommand>(full, {"action"});

    const auto keepAwake = VelJSON::decode<MacCommand>(bytesOf(R"({"action":"keepAwake"})"));
    EXPECT_EQ(keepAwake.action, Action::keepAwake);
    EXPECT_FALSE(keepAwake.on.has_value());
    for (const char* bad : {R"({"action":"Lock"})", R"({"action":"reboot"})", R"({"action":"lock","space":-1})",
                            R"({"action":"lock","space":1.5})", R"({"action":"lock","on":0})"})
        EXPECT_FALSE(VelJSON::tryDecode<MacCommand>(bytesOf(bad))) << bad;
}

TEST(StatusRequest, jsonForm) {
    expectJsonForm(StatusRequest{}, "{}");
    expectJsonForm(StatusRequest{.picture = 640, .icons = false}, R"({"icons":false,"picture":640})");
    expectStrictKeys<StatusRequest>(R"({"icons":true,"picture":1200})", {});
    EXPECT_FALSE(VelJSON::tryDecode<StatusRequest>(bytesOf("[]")));
}

TEST(FrontAppInfo, jsonForm) {
    constexpr std::string_view text = R"({"bundleID":"org.example.editor","name":"Editor"})";
    expectJsonForm(FrontAppInfo{"org.example.editor", "Editor"}, text);
    expectStrictKeys<FrontAppInfo>(text, {"bundleID", "name"});
}
