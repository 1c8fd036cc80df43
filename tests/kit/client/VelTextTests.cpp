#include "kit/base/VelText.hpp"

#include <gtest/gtest.h>

using namespace vel;

namespace {

// Run first in its own process by ctest: nothing has set the hook yet.
TEST(VelText, isTheIdentityUntilTheAppSetsIt) {
    for (const std::string text : {"", "Opened %@", "today", "\u00e9\U0001F44D", "%d %s %n"})
        EXPECT_EQ(VelText::translate(text), text);
}

TEST(VelText, fillsPlaceholdersWhereTheTranslationPutsThem) {
    const auto saved = VelText::translate;
    VelText::translate = [](const std::string& text) {
        return text == "Page %@ of %@" ? std::string("%@ pages, page %@") : text;
    };
    EXPECT_EQ(VelText::filled("Page %@ of %@", "7", "3"), "7 pages, page 3");
    // An argument is put in literally; a placeholder without one stays.
    EXPECT_EQ(VelText::filled("Page %@ of %@", "%@"), "%@ pages, page %@");
    VelText::translate = saved;
    EXPECT_EQ(VelText::filled("Opened %@", "%n%s"), "Opened %n%s");
}

}  // namespace
