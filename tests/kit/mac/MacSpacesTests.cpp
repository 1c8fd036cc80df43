#include "kit/mac/MacSpaces.hpp"

#include <gtest/gtest.h>

using namespace vel;

namespace {

Json desktop(std::uint64_t id) { return {{"ManagedSpaceID", id}, {"type", 0}}; }

std::optional<std::string> bundles(std::int32_t pid) {
    if (pid == 42) return "com.example.editor";
    return std::nullopt;
}

}  // namespace

TEST(MacSpaces, choosesTheDisplayByIdentifierWithoutRegardToCase) {
    const Json displays = Json::array({
        {{"Display Identifier", "Main"}, {"Spaces", Json::array({desktop(1)})}},
        {{"Display Identifier", "AB-CD"}, {"Spaces", Json::array({desktop(7), desktop(8)})},
         {"Current Space", {{"ManagedSpaceID", 8}}}},
    });
    const auto spaces = MacSpaces::parse(displays, "ab-cd", bundles);
    ASSERT_TRUE(spaces);
    EXPECT_EQ(spaces->spaces.size(), 2u);
    EXPECT_EQ(spaces->current, 8u);
    EXPECT_EQ(spaces->currentIndex(), 1);

    // Without a match: a single display is taken, else "Main", else nothing.
    const Json single = Json::array({{{"Display Identifier", "X"}, {"Spaces", Json::array({desktop(3)})}}});
    EXPECT_EQ(MacSpaces::parse(single, "other", bundles)->current, 3u);
    EXPECT_EQ(MacSpaces::parse(displays, std::nullopt, bundles)->spaces.front().id, 1u);
    const Json twoOthers = Json::array({{{"Display Identifier", "X"}, {"Spaces", Json::array({desktop(3)})}},
                                        {{"Display Identifier", "Y"}, {"Spaces", Json::array({desktop(4)})}}});
    EXPECT_FALSE(MacSpaces::parse(twoOthers, "Z", bundles));
    EXPECT_FALSE(MacSpaces::parse(Json::array(), "Z", bundles));
}

TEST(MacSpaces, desktopsAreNumberedAndFullScreenSpacesNamedFromTheirTiles) {
    const Json split = {
        {"ManagedSpaceID", 20},
        {"type", 4},
        {"TileLayoutManager",
         {{"TileSpaces", Json::array({{{"appName", "Editor"}, {"pid", 42}, {"name", "main.cpp"}},
                                      {{"appName", "Notes"}, {"pid", 43}}})}}},
    };
    const Json displays = Json::array({{{"Spaces", Json::array({desktop(10), split, {{"id64", 30}},
                                                                {{"ManagedSpaceID", 40}, {"type", 2}}})}}});
    const auto spaces = MacSpaces::parse(displays, std::nullopt, bundles);
    ASSERT_TRUE(spaces);
    const std::vector<MacSpace> expected{
        {.id = 10, .desktop = 1},
        {.id = 20, .appID = "com.example.editor", .name = "Editor & Notes", .title = "main.cpp"},
        {.id = 30, .desktop = 2},
    };
    EXPECT_EQ(spaces->spaces, expected);
    // No current space named: the first one.
    EXPECT_EQ(spaces->current, 10u);
}

TEST(MacSpaces, stepsBetweenSpaces) {
    const MacSpaces spaces{{{.id = 1}, {.id = 2}, {.id = 3}, {.id = 4}}, 2};
    EXPECT_EQ(spaces.steps(4), 2);
    EXPECT_EQ(spaces.steps(1), -1);
    EXPECT_EQ(spaces.steps(2, 4), -2);
    EXPECT_EQ(spaces.steps(9), std::nullopt);
    EXPECT_EQ(spaces.steps(1, 9), std::nullopt);
    EXPECT_EQ((MacSpaces{{{.id = 1}}, 5}).currentIndex(), std::nullopt);
}
