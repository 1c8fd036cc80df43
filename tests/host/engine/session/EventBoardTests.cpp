#include "host/engine/session/EventBoard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vel {
namespace {

struct Moved {
    int by = 0;
};
struct Told {};

// The order of effects is the order the parts were made in, and an event a
// handler announces in turn is heard before the first event's later handlers.
TEST(EventBoard, handlersRunInTheirOrderAndNestedAnnouncementsAtOnce) {
    EventBoard board;
    std::vector<std::string> heard;
    board.on<Moved>([&](const Moved& moved) {
        heard.push_back("picture " + std::to_string(moved.by));
        board.announce<Told>();
    });
    board.on<Told>([&] { heard.push_back("description"); });
    board.on<Moved>([&](const Moved&) { heard.push_back("spaces"); });

    board.announce(Moved{3});
    EXPECT_EQ(heard, (std::vector<std::string>{"picture 3", "description", "spaces"}));
}

TEST(EventBoard, anEventNobodyFollowsAndAClearedBoardDoNothing) {
    EventBoard board;
    int heard = 0;
    board.announce<Told>();
    board.on<Told>([&] { ++heard; });
    board.clear();
    board.announce<Told>();
    EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace vel
