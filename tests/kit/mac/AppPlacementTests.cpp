#include "kit/mac/AppPlacement.hpp"

#include <gtest/gtest.h>

using namespace vel;
using Kind = AppPlacement::Kind;

TEST(AppPlacement, ClassifiesByExactPathPrefixes) {
    struct Case {
        const char* path;
        const char* home;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"/Applications/Velmora Host.app", "/Users/ann", Kind::fine},
        {"/Users/ann/Applications/Velmora Host.app", "/Users/ann/", Kind::fine},
        {"/Users/ann/Desktop/Velmora Host.app", "/Users/ann/", Kind::desktop},
        {"/Users/ann/Documents/apps/Velmora Host.app", "/Users/ann", Kind::documents},
        {"/Users/ann/Downloads", "/Users/ann", Kind::downloads},
        {"/Users/ann/downloads/Velmora Host.app", "/Users/ann", Kind::fine},
        {"/Users/ann/DesktopOld/Velmora Host.app", "/Users/ann", Kind::fine},
        {"/Volumes/Velmora/Velmora Host.app", "/Users/ann", Kind::otherDisk},
        {"/private/var/folders/x/AppTranslocation/1/d/Velmora Host.app", "/Users/ann", Kind::downloadedCopy},
        {"/Users/ann/Desktop/AppTranslocation/Velmora Host.app", "/Users/ann", Kind::downloadedCopy},
    };
    for (const auto& c : cases) EXPECT_EQ(AppPlacement::of(c.path, c.home).kind, c.kind) << c.path;
    EXPECT_EQ(AppPlacement{Kind::downloadedCopy}.place(), "your Downloads folder");
    EXPECT_FALSE(AppPlacement{Kind::downloadedCopy}.originalMovable());
    EXPECT_FALSE(AppPlacement{Kind::otherDisk}.originalMovable());
    EXPECT_TRUE(AppPlacement{Kind::documents}.originalMovable());
    EXPECT_EQ(AppPlacement{}.place(), std::nullopt);
}
