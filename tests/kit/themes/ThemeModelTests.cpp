/*
 * Checks the building blocks of a look without the catalogue: colour arithmetic, composed and
 * translated names, the texts of enum cases, and defaults. Most tests build a bare Theme and set
 * just the fields they need. Translation swaps the shared VelText::translate for the length of a
 * scope, so the order of construction and destruction matters.
 */
#include "kit/base/VelText.hpp"
#include "kit/themes/Theme.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

// Puts a translation in place for one test and the identity back after it.
struct Translation {
    // saved is filled before the body runs, so it holds the old function and not the new one.
    explicit Translation(std::function<std::string(const std::string&)> lookup) : saved(VelText::translate) {
        VelText::translate = std::move(lookup);
    }
    // This also runs when a test returns early or throws, so the replacement does not reach the
    // next test.
    ~Translation() { VelText::translate = saved; }
    std::function<std::string(const std::string&)> saved;
};

TEST(RGBA, fromANumberIgnoresTheTopByteAndKeepsTheAlpha) {
    // The low 24 bits are red, green and blue, here 60, 62 and 67, and the alpha comes from the
    // second argument.
    const RGBA colour(0x3C3E43, 0.5);
    EXPECT_EQ(colour, RGBA(60 / 255.0, 62 / 255.0, 67 / 255.0, 0.5));
    EXPECT_EQ(RGBA(0xFF3C3E43, 0.5), colour);
    EXPECT_EQ(RGBA(0x01000000, 1), RGBA(0x000000, 1));
}

TEST(RGBA, luminanceMixingAndAlpha) {
    EXPECT_NEAR(RGBA(0xFFFFFF, 0).luminance(), 1.0, 1e-12);
    EXPECT_EQ(RGBA(0x000000, 1).luminance(), 0.0);

    const RGBA from(0.2, 0.4, 0.6, 0.3);
    const RGBA to(0.6, 0.2, 1.0, 1.0);
    EXPECT_EQ(from.mixed(to, 0), from);
    EXPECT_EQ(from.mixed(to, 1), RGBA(0.6, 0.2, 1.0, 0.3));
    // The amount is not clamped. At 2, red goes 0.2 + 2 * 0.4 = 1.0 and blue 0.6 + 2 * 0.4 = 1.4,
    // beyond the usual range. The alpha is that of the colour mixed from, 0.3.
    const auto beyond = from.mixed(to, 2);
    EXPECT_NEAR(beyond.r, 1.0, 1e-12);
    EXPECT_NEAR(beyond.g, 0.0, 1e-12);
    EXPECT_NEAR(beyond.b, 1.4, 1e-12);
    EXPECT_EQ(beyond.a, 0.3);
    EXPECT_EQ(from.withAlpha(0.9), RGBA(0.2, 0.4, 0.6, 0.9));
}

TEST(Theme, fullNameJoinsFamilyNameAndYears) {
    Theme theme;
    theme.name = "Space Black";
    struct Case {
        std::string family, years, name, expected;
    };
    // Without a family the years are dropped too. An empty name with a family leaves the joining
    // space at the end.
    for (const auto& c : {Case{"MacBook Pro", "2021\u2013today", "Space Black",
                               "MacBook Pro Space Black (2021\u2013today)"},
                          Case{"MacBook Pro", "", "Space Black", "MacBook Pro Space Black"},
                          Case{"", "2021\u2013today", "Space Black", "Space Black"},
                          Case{"MacBook Pro", "", "", "MacBook Pro "}}) {
        theme.family = c.family;
        theme.years = c.years;
        theme.name = c.name;
        EXPECT_EQ(theme.fullName(), c.expected);
    }
}

TEST(Theme, yearsAndTaglineGoThroughTheTranslation) {
    Theme theme;
    theme.years = "2021\u2013today";
    theme.tagline = "Notch";
    EXPECT_EQ(theme.localizedYears(), "2021\u2013today");
    EXPECT_EQ(theme.localizedTagline(), "Notch");

    // Declared before the Translation, so the counter its lambda refers to outlives it.
    int lookups = 0;
    Translation german([&](const std::string& text) {
        ++lookups;
        return text == "today" ? std::string("heute") : text == "Notch" ? std::string("Kerbe") : text;
    });
    EXPECT_EQ(theme.localizedYears(), "2021\u2013heute");
    theme.years = "today and today";
    lookups = 0;
    EXPECT_EQ(theme.localizedYears(), "heute and heute");
    // The word is looked up once and the answer put in at both places.
    EXPECT_EQ(lookups, 1);
    theme.years = "1984";
    EXPECT_EQ(theme.localizedYears(), "1984");
    EXPECT_EQ(theme.localizedTagline(), "Kerbe");
    // Full names show the years as stored.
    theme.family = "Macintosh";
    theme.name = "Beige";
    theme.years = "2000\u2013today";
    EXPECT_EQ(theme.fullName(), "Macintosh Beige (2000\u2013today)");
}

TEST(Theme, caseNamesAreExact) {
    EXPECT_EQ(fromRawValue<Theme::LegendFont>("rounded"), Theme::LegendFont::rounded);
    // Case texts match to the letter, and an unknown one gives no value rather than a default.
    EXPECT_FALSE(fromRawValue<Theme::LegendFont>("Rounded"));
    EXPECT_FALSE(fromRawValue<Theme::Mouse>("two-button"));
    EXPECT_FALSE(fromRawValue<Theme::Mouse>(" twoButton"));
    EXPECT_EQ(rawValue(Theme::Mouse::twoButton), "twoButton");
    EXPECT_EQ(rawValue(Theme::LidBack::iMacG3), "iMacG3");
    EXPECT_EQ(rawValue(Theme::Emblem::velRings), "velRings");
    EXPECT_EQ(fromRawValue<LidFinish>("translucent"), LidFinish::translucent);
    EXPECT_EQ(label(LidFinish::translucent), "Clear");
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(allCases<Theme::ClickStyle>(), (std::array{ClickStyle::macbook, ClickStyle::soft, ClickStyle::clacky,
                                                         ClickStyle::pop, ClickStyle::blip}));
    EXPECT_EQ(allCases<LidFinish>(),
              (std::array{LidFinish::matte, LidFinish::gloss, LidFinish::brushed, LidFinish::translucent}));
}

TEST(Theme, defaultsOfALookBuiltInCode) {
    const Theme theme;
    EXPECT_EQ(theme.lockKeySymbol, "lock");
    EXPECT_EQ(theme.keyGap, 0.1);
    EXPECT_EQ(theme.trackpadScale, 1.0);
    // The built-in looks replace this value, as the catalogue test finds each in laptops or
    // classics.
    EXPECT_EQ(theme.collection, Theme::Collection::more);
    EXPECT_EQ(theme.lidFinish, LidFinish::matte);
    EXPECT_EQ(theme.lidBack, Theme::LidBack::lid);
    EXPECT_FALSE(theme.keyBorder);
}

}  // namespace
}  // namespace vel
