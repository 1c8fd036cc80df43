#include "kit/mac/Launcher.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

MacApp app(std::string id, std::string name = "") { return {id, name.empty() ? id : name, ""}; }

std::vector<std::string> ids(const std::vector<MacApp>& apps) {
    std::vector<std::string> out;
    for (const auto& a : apps) out.push_back(a.id);
    return out;
}
std::vector<std::string> names(const std::vector<MacApp>& apps) {
    std::vector<std::string> out;
    for (const auto& a : apps) out.push_back(a.name);
    return out;
}

TEST(Launcher, Favorites) {
    const std::vector<MacApp> plain{app("a"), app("b"), app("c"), app("d"), app("e")};
    EXPECT_EQ(ids(Launcher::favorites(std::nullopt, plain)), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(ids(Launcher::favorites(std::nullopt, {app("a"), app("b")})), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(Launcher::favorites(std::nullopt, {}).empty());

    // Nine of the ten suggestions installed, in another order: eight, in the
    // suggested order; a doubled id counts once, from its first place.
    std::vector<MacApp> nine{app("x")};
    for (std::size_t i = 9; i-- > 0;) nine.push_back(app(std::string(Launcher::suggested[i + 1])));
    nine.push_back(app("com.apple.Safari", "Second Safari"));
    const auto eight = Launcher::favorites(std::nullopt, nine);
    ASSERT_EQ(eight.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(eight[i].id, Launcher::suggested[i + 1]);
    EXPECT_EQ(eight[0].name, "com.apple.Safari");

    EXPECT_TRUE(Launcher::favorites(std::vector<std::string>{}, plain).empty());
    EXPECT_EQ(ids(Launcher::favorites(std::vector<std::string>{"c", "gone", "a", "c"}, plain)),
              (std::vector<std::string>{"c", "a", "c"}));
}

TEST(Launcher, SearchRanksStartsThenWordsThenInside) {
    const std::vector<MacApp> apps{app("1", "Photo Booth"),  app("2", "Booth Tools"), app("3", "Toolbooth"),
                                   app("4", "Zed-Booth"),    app("5", "Calculator"),  app("6", "Éclair Café"),
                                   app("7", "BOOTHS & Co")};
    struct Case {
        const char* query;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"booth", {"Booth Tools", "BOOTHS & Co", "Photo Booth", "Zed-Booth", "Toolbooth"}},
        {"  booth\t", {"Booth Tools", "BOOTHS & Co", "Photo Booth", "Zed-Booth", "Toolbooth"}},
        {"cafe", {"Éclair Café"}},
        {"ECLAIR", {"Éclair Café"}},
        {"éclair", {"Éclair Café"}},
        {"lat", {"Calculator"}},
        {"nothing", {}},
    };
    for (const auto& [query, expected] : cases) {
        EXPECT_EQ(names(Launcher::search(query, apps, "en_US")), expected) << query;
    }
    // Blanks only: the list as given, not sorted.
    EXPECT_EQ(Launcher::search("   ", apps, "en_US"), apps);
    EXPECT_EQ(Launcher::search("", apps, "en_US"), apps);
}

TEST(Launcher, SortedComparesNumbersByValueAndKeepsTies) {
    const std::vector<MacApp> apps{app("1", "App 10"), app("2", "app 9"), app("3", "Banana"), app("4", "App 9"),
                                   app("5", "Äpple"), app("6", "Banana")};
    EXPECT_EQ(ids(Launcher::sorted(apps, "en_US")), (std::vector<std::string>{"2", "4", "1", "5", "3", "6"}));
}

TEST(Launcher, FoldingDropsCaseAndAccentsOnly) {
    EXPECT_EQ(Launcher::folded("Ça Ñoño STRASSE Straße"), "ca nono strasse strasse");
}

}  // namespace
}  // namespace vel
