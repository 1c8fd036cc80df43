/*
 * Pins down the JSON form of a look: which keys may be absent, how a bad one is reported, and what
 * is refused when writing. The failure tests start from the valid form of Graphite, break it in
 * one or more places, and compare the kind and key path of the error. The others check that
 * equality, hashing and the written form agree with each other.
 */
#include "kit/themes/Theme.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vel {
namespace {

using Kind = ThemeReadError::Kind;

Json storedGraphite() { return Theme::graphite().toJSON(); }

// The kind and path of the failure, or none when the value reads.
std::optional<std::pair<Kind, std::string>> failureOf(const Json& json) {
    // Turns the exception into a value the table can compare. An error of another type is not
    // caught and fails the test by itself.
    try {
        Theme::fromJSON(json);
        return std::nullopt;
    } catch (const ThemeReadError& error) {
        return std::pair{error.kind, error.path};
    }
}

TEST(ThemeStoredForm, eachBrokenLookNamesItsKindAndKeyPath) {
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        Kind kind;
        std::string path;
    };
    // The rows cover each kind of failure. Inside a colour the path gains the component, as in
    // deckTop.g. An optional key may be missing, but once it holds a value that value has to be
    // complete and of the right type.
    const std::vector<Case> cases{
        {"no keyGap", [](Json& j) { j.erase("keyGap"); }, Kind::missingKey, "keyGap"},
        {"null id", [](Json& j) { j["id"] = nullptr; }, Kind::nullValue, "id"},
        {"Serif", [](Json& j) { j["legendFont"] = "Serif"; }, Kind::unknownCase, "legendFont"},
        {"a font as a number", [](Json& j) { j["legendFont"] = 3; }, Kind::wrongType, "legendFont"},
        {"a colour without a", [](Json& j) { j["bezel"].erase("a"); }, Kind::missingKey, "bezel.a"},
        {"a null component", [](Json& j) { j["deckTop"]["g"] = nullptr; }, Kind::nullValue, "deckTop.g"},
        {"a colour as a text", [](Json& j) { j["bezel"] = "#000000"; }, Kind::wrongType, "bezel"},
        {"a component as a text", [](Json& j) { j["bezel"]["r"] = "0"; }, Kind::wrongType, "bezel.r"},
        {"1 for a boolean", [](Json& j) { j["keyShadow"] = 1; }, Kind::wrongType, "keyShadow"},
        {"a number as a text", [](Json& j) { j["bezelThickness"] = "13"; }, Kind::wrongType, "bezelThickness"},
        {"an optional colour half there", [](Json& j) { j["keyBorder"] = {{"r", 1}}; }, Kind::missingKey,
         "keyBorder.g"},
        {"an optional text as a number", [](Json& j) { j["lockKeySymbol"] = 7; }, Kind::wrongType, "lockKeySymbol"},
        {"several missing: the first", [](Json& j) {
             // The keys are erased in another order than they are read. tagline is reported, so
             // the answer follows the reading order, not the order of the edits or the alphabet.
             j.erase("sleepLight");
             j.erase("keyGap");
             j.erase("tagline");
         },
         Kind::missingKey, "tagline"},
        {"the first failure of any kind", [](Json& j) {
             // Both values are bad and of different kinds. keyShadow is read first, so its null is
             // reported and chin is not reached.
             j["chin"] = "Slot";
             j["keyShadow"] = nullptr;
         },
         Kind::nullValue, "keyShadow"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row keeps one change from spilling into the next.
        auto json = storedGraphite();
        c.change(json);
        const auto failure = failureOf(json);
        // The lines below dereference the optional, so an unexpected success must stop here.
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->first, c.kind) << c.what;
        EXPECT_EQ(failure->second, c.path) << c.what;
    }
    // At the top level null counts as a wrong type, while a null under a required key is a
    // nullValue.
    for (const auto& notAnObject : {Json::array(), Json("graphite"), Json(nullptr), Json(1)}) {
        const auto failure = failureOf(notAnObject);
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, std::pair(Kind::wrongType, std::string()));
    }
}

TEST(ThemeStoredForm, failuresAreJsonErrorsWithAReadableText) {
    const auto bytes = VelJSON::encode(Theme::graphite());
    auto json = VelJSON::parse(bytes);
    json["bezel"].erase("a");
    try {
        Theme::fromJSON(json);
        FAIL();
    } catch (const JSONError& error) {
        EXPECT_EQ(error.code, JSONError::Code::missingKey);
        EXPECT_NE(error.description().find("bezel.a"), std::string::npos) << error.description();
    }
    // The alpha goes back in so that the unknown font is the one thing left to fail. tryDecode
    // then gives no value instead of throwing.
    json["bezel"]["a"] = 1;
    json["legendFont"] = "Serif";
    EXPECT_FALSE(VelJSON::tryDecode<Theme>(bytesOf(VelJSON::dump(json))));
}

TEST(ThemeStoredForm, optionalKeysAndKeysOutsideTheForm) {
    auto json = storedGraphite();
    // An optional key may be null or absent, and both read as no value. The unknown key is passed
    // over without a look at its content, and writing the look again drops it.
    json["keyBorder"] = nullptr;
    json.erase("lockKeySymbol");
    json["sparkle"] = {{"r", "not a colour"}};
    json["legendFont"] = "serif";
    json["bezelThickness"] = 13;  // an integral number is a number
    const auto theme = Theme::fromJSON(json);
    EXPECT_FALSE(theme.keyBorder);
    EXPECT_FALSE(theme.lockKeySymbol);  // absent, not the "lock" of a look built in code
    EXPECT_EQ(theme.legendFont, Theme::LegendFont::serif);
    EXPECT_EQ(theme.bezelThickness, 13.0);

    const auto written = theme.toJSON();
    EXPECT_FALSE(written.contains("keyBorder"));
    EXPECT_FALSE(written.contains("lockKeySymbol"));
    EXPECT_FALSE(written.contains("sparkle"));
    EXPECT_EQ(Theme::fromJSON(written), theme);
}

TEST(ThemeStoredForm, equalityAndHashing) {
    const auto base = Theme::graphite();
    auto other = base;
    // One component of one colour is enough to make two looks differ.
    other.keyLatched.a = 0.99;
    EXPECT_NE(other, base);  // the same id does not make two looks equal
    other = base;
    other.mouseColor = RGBA(0x000000, 1);
    EXPECT_NE(other, base);

    auto zero = base;
    // 0.0 and -0.0 compare equal though their bits differ, so a hash taken from the raw bits would
    // break the rule that equal looks hash alike.
    zero.keyDepth = 0.0;
    auto negativeZero = base;
    negativeZero.keyDepth = -0.0;
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<Theme>()(zero), std::hash<Theme>()(negativeZero));
    EXPECT_EQ(RGBA(0, 0, 0, 1).hash(), RGBA(-0.0, 0, 0, 1).hash());

    auto unnamed = base;
    unnamed.keyGap = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(unnamed, unnamed);  // a NaN never equals, not even itself
}

TEST(ThemeStoredForm, aLookWithANonFiniteNumberIsNotWritten) {
    auto theme = Theme::graphite();
    theme.keyGap = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(VelJSON::encode(theme).empty());
    theme = Theme::graphite();
    // The check reaches into optional colours too, not just the plain numbers of the look.
    theme.speakerColor = RGBA(std::numeric_limits<double>::infinity(), 0, 0, 1);
    EXPECT_TRUE(VelJSON::encode(theme).empty());
    // toJSON throws where encode returns no bytes, so a caller has to handle the one it uses.
    EXPECT_THROW(theme.toJSON(), JSONError);
    EXPECT_FALSE(VelJSON::encode(Theme::graphite()).empty());
}

TEST(ThemeStoredForm, colourOnItsOwn) {
    const RGBA colour(0x1E9DA8, 0.8);
    EXPECT_EQ(VelJSON::decode<RGBA>(VelJSON::encode(colour)), colour);
    // Whole numbers are accepted as components next to fractions.
    EXPECT_EQ(RGBA::fromJSON(Json{{"r", 1}, {"g", 0}, {"b", 0.5}, {"a", 1}}), RGBA(1, 0, 0.5, 1));
    try {
        RGBA::fromJSON(Json{{"r", 1}, {"g", 0}, {"b", 0.5}});
        FAIL();
    } catch (const ThemeReadError& error) {
        EXPECT_EQ(error.kind, Kind::missingKey);
        // A colour read on its own has no outer key, so the path is "a" and not, say, "bezel.a".
        EXPECT_EQ(error.path, "a");
    }
    EXPECT_EQ(kindName(Kind::unknownCase), "unknownCase");
}

}  // namespace
}  // namespace vel
