/*
 * Checks how a lid style is read from JSON, written back, and resolved against a look into the
 * colours, mark and finish to draw. The reading tests pass small objects to fromJSON, where some
 * bad keys quietly take a default and others throw a ThemeReadError with a kind and a path. The
 * resolving tests change a field or two at a time and compare the result with worked figures. The
 * label test swaps the shared VelText::translate and puts it back, since a later test in the same
 * process would see the swap too.
 */
#include "kit/base/VelText.hpp"
#include "kit/themes/LidStyle.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

using Kind = ThemeReadError::Kind;

// Of the values passed here x alone varies, so x can tell a test which entry of a list it is
// looking at.
LidStyle::Sticker sticker(double x) { return LidStyle::Sticker("star", x, 2, 3, 45); }

Json stickerList(std::size_t count) {
    Json list = Json::array();
    // x counts up from 0. After a cut from 30 to 24 the last entry must still carry 23.0, which
    // shows that the surplus came off the end and not the front.
    for (std::size_t i = 0; i < count; ++i) list.push_back(sticker(static_cast<double>(i)).toJSON());
    return list;
}

// Components in 0 to 255, to compare with figures given as bytes.
void expectBytes(const RGBA& colour, double r, double g, double b, double a = 1) {
    // The tolerance is a twentieth of a byte step, room for rounding but far less than one step.
    // Alpha is compared exactly and stays a fraction, so callers pass 1 for opaque, not 255.
    EXPECT_NEAR(colour.r * 255, r, 0.05);
    EXPECT_NEAR(colour.g * 255, g, 0.05);
    EXPECT_NEAR(colour.b * 255, b, 0.05);
    EXPECT_EQ(colour.a, a);
}

TEST(LidStyle, anEmptyObjectReadsAsTheDefaultStyle) {
    const auto style = LidStyle::fromJSON(Json::object());
    EXPECT_EQ(style, LidStyle());
    EXPECT_TRUE(style.followsTheme);
    EXPECT_EQ(style.color, LidStyle::presets().front().color);
    EXPECT_EQ(LidStyle::presets().front().name, "Graphite");
    EXPECT_EQ(style.markTurn, LidStyle::Turn::right);
    // This asks whether a value is set at all. A stored false is a different state, which is
    // written and read back as such.
    EXPECT_FALSE(style.sleepLight);
    // Null counts as missing.
    EXPECT_EQ(LidStyle::fromJSON(Json{{"followsTheme", nullptr}, {"color", nullptr}, {"sleepLight", nullptr}}),
              LidStyle());
}

TEST(LidStyle, readingFallsBackForSomeKeysAndFailsForOthers) {
    struct Fallback {
        Json json;
        std::function<bool(const LidStyle&)> holds;
    };
    // Initials keep three characters as a reader sees them, not three code points: the thumb with
    // its skin tone is the first, x with its accent the second, y the third, and z is dropped.
    // Blank initials pass through reading unchanged and are dealt with when the style is resolved.
    const std::vector<Fallback> fallbacks{
        {{{"finish", "satin"}}, [](auto& s) { return s.finish == LidFinish::matte; }},
        {{{"finish", "gloss"}}, [](auto& s) { return s.finish == LidFinish::gloss; }},
        {{{"mark", 2}}, [](auto& s) { return s.mark == LidStyle::Mark::theme; }},
        {{{"mark", "Initials"}}, [](auto& s) { return s.mark == LidStyle::Mark::theme; }},
        {{{"markTurn", "up"}}, [](auto& s) { return s.markTurn == LidStyle::Turn::right; }},
        {{{"markTurn", "left"}}, [](auto& s) { return s.markTurn == LidStyle::Turn::left; }},
        {{{"skin", 3}}, [](auto& s) { return s.skin == LidStyle::Skin::none; }},
        {{{"skin", "walnut"}}, [](auto& s) { return s.skin == LidStyle::Skin::walnut; }},
        {{{"stickers", "many"}}, [](auto& s) { return s.stickers.empty(); }},
        {{{"initials", "ABCD"}}, [](auto& s) { return s.initials == "ABC"; }},
        {{{"initials", "\U0001F44D\U0001F3FFx\u0301yz"}},
         [](auto& s) { return s.initials == "\U0001F44D\U0001F3FFx\u0301y"; }},
        {{{"initials", "  "}}, [](auto& s) { return s.initials == "  "; }},
        {{{"sleepLight", false}}, [](auto& s) { return s.sleepLight == false; }},
        {{{"color", {{"r", 1}, {"g", 0}, {"b", 0}, {"a", 1}}}}, [](auto& s) { return s.color == RGBA(1, 0, 0, 1); }},
    };
    for (const auto& c : fallbacks) EXPECT_TRUE(c.holds(LidStyle::fromJSON(c.json))) << c.json.dump();

    struct Failure {
        Json json;
        Kind kind;
        std::string path;
    };
    // A dot leads into a nested colour, so a colour lacking its alpha fails at color.a. With two
    // bad keys the one read first is reported: followsTheme, although glow is wrong as well. A
    // value that is no object has no key to name, hence the empty path.
    const std::vector<Failure> failures{
        {{{"glow", "yes"}}, Kind::wrongType, "glow"},
        {{{"followsTheme", 1}}, Kind::wrongType, "followsTheme"},
        {{{"showsMacName", "no"}}, Kind::wrongType, "showsMacName"},
        {{{"initials", 12}}, Kind::wrongType, "initials"},
        {{{"engraving", false}}, Kind::wrongType, "engraving"},
        {{{"sleepLight", "on"}}, Kind::wrongType, "sleepLight"},
        {{{"color", {{"r", 1}, {"g", 0}, {"b", 0}}}}, Kind::missingKey, "color.a"},
        {{{"color", "red"}}, Kind::wrongType, "color"},
        {{{"glow", 1}, {"followsTheme", 0}}, Kind::wrongType, "followsTheme"},
        {Json::array(), Kind::wrongType, ""},
    };
    for (const auto& c : failures) {
        try {
            LidStyle::fromJSON(c.json);
            // Reached when nothing was thrown. ADD_FAILURE does not leave the function, so the
            // remaining rows still run.
            ADD_FAILURE() << c.json.dump();
        } catch (const ThemeReadError& error) {
            EXPECT_EQ(error.kind, c.kind) << c.json.dump();
            EXPECT_EQ(error.path, c.path) << c.json.dump();
        }
    }
}

TEST(LidStyle, stickersAreCutToTwentyFourAndOneBadStickerDropsThemAll) {
    EXPECT_EQ(LidStyle::fromJSON(Json{{"stickers", stickerList(30)}}).stickers.size(), 24u);
    EXPECT_EQ(LidStyle::fromJSON(Json{{"stickers", stickerList(30)}}).stickers[23].x, 23.0);

    // The list is rebuilt before each case so that one fault is present at a time. The faults sit
    // at index 1, 2 and 0, and the sound entries before or after them are dropped too.
    auto broken = stickerList(3);
    broken[1].erase("angle");
    EXPECT_TRUE(LidStyle::fromJSON(Json{{"stickers", broken}}).stickers.empty());
    broken = stickerList(3);
    broken[2]["id"] = "not-a-uuid";
    EXPECT_TRUE(LidStyle::fromJSON(Json{{"stickers", broken}}).stickers.empty());
    broken = stickerList(3);
    broken[0] = 5;
    EXPECT_TRUE(LidStyle::fromJSON(Json{{"stickers", broken}}).stickers.empty());
}

TEST(LidStyle, writtenAndReadBack) {
    LidStyle style;
    style.followsTheme = false;
    style.color = RGBA(0x1C8A96, 1);
    style.finish = LidFinish::brushed;
    style.mark = LidStyle::Mark::initials;
    style.initials = "AB";
    style.glow = true;
    style.showsMacName = true;
    style.markTurn = LidStyle::Turn::left;
    style.skin = LidStyle::Skin::denim;
    style.stickers = {sticker(1), sticker(2)};
    style.engraving = "Hello\nWorld";
    const auto json = style.toJSON();
    // An unset sleepLight is left out, while a chosen false is written further down. The two must
    // stay apart because unset defers to the look and false overrides it.
    EXPECT_FALSE(json.contains("sleepLight"));
    const auto id = json["stickers"][0]["id"].get<std::string>();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(Uuid::parse(id), style.stickers[0].id);
    EXPECT_EQ(VelJSON::decode<LidStyle>(VelJSON::encode(style)), style);

    style.sleepLight = false;
    EXPECT_EQ(style.toJSON()["sleepLight"], false);
    EXPECT_EQ(LidStyle::fromJSON(style.toJSON()), style);

    // JSON has no number for NaN, so one bad angle leaves the whole style without any bytes.
    style.stickers[0].angle = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(VelJSON::encode(style).empty());
}

TEST(LidStyle, ownColourResolvesToLighterTopDarkerBottomAndAnEtch) {
    LidStyle style;
    style.followsTheme = false;
    EXPECT_NEAR(style.color.luminance(), 0.243, 0.001);
    auto resolved = style.resolved(Theme::spaceBlack());
    // The figures fit a colour of 60, 62, 67. The top goes a tenth of the way to white, 60 + 0.1 *
    // 195 = 79.5. The bottom is 0.88 of the colour, 60 * 0.88 = 52.8. The etch of this dark colour
    // goes 0.35 of the way to white, 60 + 0.35 * 195 = 128.25.
    expectBytes(resolved.top, 79.5, 81.3, 85.8);
    expectBytes(resolved.bottom, 52.8, 54.56, 58.96);
    expectBytes(resolved.etchColor, 128.25, 129.55, 132.8);
    EXPECT_EQ(resolved.markColor, resolved.etchColor);
    EXPECT_EQ(resolved.finish, LidFinish::matte);

    // White cannot get lighter, so the top stays as it is. The etch turns the other way and
    // darkens to 0.68 * 255 = 173.4, which keeps it distinct from the lid.
    style.color = RGBA(0xFFFFFF, 1);
    style.finish = LidFinish::gloss;
    resolved = style.resolved(Theme::spaceBlack());
    EXPECT_EQ(resolved.top, RGBA(1, 1, 1, 1));
    expectBytes(resolved.bottom, 0.88 * 255, 0.88 * 255, 0.88 * 255);
    expectBytes(resolved.etchColor, 0.68 * 255, 0.68 * 255, 0.68 * 255);
    EXPECT_EQ(resolved.finish, LidFinish::gloss);

    style.color = RGBA(0x808080, 0.5);
    EXPECT_EQ(style.resolved(Theme::spaceBlack()).top.a, 0.5);
}

TEST(LidStyle, skinsBringTheirOwnEtch) {
    // Both settings must give the same etch, because these skins outrank the look's colours and
    // the style's own colour alike.
    for (const bool follows : {true, false}) {
        LidStyle style;
        style.followsTheme = follows;
        style.skin = LidStyle::Skin::carbon;
        expectBytes(style.resolved(Theme::proSilver()).etchColor, 120.0, 120.6, 121.8);
        style.skin = LidStyle::Skin::marble;
        expectBytes(style.resolved(Theme::proSilver()).etchColor, 237 * 0.68, 235 * 0.68, 230 * 0.68);
    }
    // The clear skin has no base colour to work from, so this style, which follows the look, takes
    // the look's lid and emblem colours.
    LidStyle clear;
    clear.skin = LidStyle::Skin::clear;
    EXPECT_EQ(clear.resolved(Theme::proSilver()).etchColor, Theme::proSilver().emblemColor);
    EXPECT_EQ(clear.resolved(Theme::proSilver()).top, Theme::proSilver().lidTop);
    EXPECT_FALSE(base(LidStyle::Skin::clear));
    EXPECT_EQ(label(LidStyle::Skin::clear), "See-through");
}

TEST(LidStyle, housingGlowMarkAndSleepLight) {
    // The look's crt back survives while the lid follows the look and wears no skin. Either a skin
    // or an own colour is enough to bring back the plain lid.
    const auto crtLook = Theme::next();
    LidStyle style;
    EXPECT_EQ(style.resolved(crtLook).back, Theme::LidBack::crt);
    style.skin = LidStyle::Skin::walnut;
    EXPECT_EQ(style.resolved(crtLook).back, Theme::LidBack::lid);
    style.skin = LidStyle::Skin::none;
    style.followsTheme = false;
    EXPECT_EQ(style.resolved(crtLook).back, Theme::LidBack::lid);

    // Glow replaces the mark colour but not the etch. The two are equal on an unlit lid with its
    // own colour, so code must not take one for the other.
    style.glow = true;
    auto resolved = style.resolved(crtLook);
    EXPECT_TRUE(resolved.glows);
    EXPECT_EQ(resolved.markColor, RGBA(1, 1, 1, 0.95));
    EXPECT_NE(resolved.etchColor, resolved.markColor);

    // The look's glow counts only while the lid follows it.
    const auto glowing = Theme::unibody();
    // If this look lost its glow, the checks below would no longer show where the glow comes from,
    // so the test stops here.
    ASSERT_TRUE(glowing.lidGlow);
    EXPECT_TRUE(LidStyle().glows(glowing));
    EXPECT_TRUE(LidStyle().resolved(glowing).glows);
    LidStyle own;
    own.followsTheme = false;
    EXPECT_FALSE(own.glows(glowing));

    ASSERT_TRUE(glowing.sleepLight);
    EXPECT_TRUE(LidStyle().showsSleepLight(glowing));
    // An explicit choice wins over the look: false hides a light the look has, and true shows one
    // whatever the look says.
    own.sleepLight = false;
    EXPECT_FALSE(own.showsSleepLight(glowing));
    own.sleepLight = true;
    EXPECT_TRUE(own.showsSleepLight(Theme::spaceBlack()));
    EXPECT_EQ(LidStyle::finishFor(Theme::macbookBlack()), LidFinish::matte);
}

TEST(LidStyle, blankInitialsShowTheLooksEmblem) {
    const auto look = Theme::spaceBlack();
    LidStyle style;
    style.mark = LidStyle::Mark::initials;
    // Blank includes the tab, the no-break space and the ideographic space. A line break is not
    // blank and counts as initials in the loop below. The mark and the emblem style have to change
    // together, or the look's emblem would come out in the plain style.
    for (const char* blank : {"", "  ", "\t\u00A0\u3000"}) {
        style.initials = blank;
        const auto resolved = style.resolved(look);
        EXPECT_EQ(resolved.mark, LidStyle::Mark::theme) << blank;
        EXPECT_EQ(resolved.emblemStyle, Theme::EmblemStyle::polished);
        EXPECT_EQ(resolved.emblem, look.emblem);
    }
    for (const char* shown : {"AB", " A ", "\n"}) {
        style.initials = shown;
        const auto resolved = style.resolved(look);
        EXPECT_EQ(resolved.mark, LidStyle::Mark::initials) << shown;
        EXPECT_EQ(resolved.emblemStyle, Theme::EmblemStyle::plain);
    }
    style.mark = LidStyle::Mark::photo;
    EXPECT_EQ(style.resolved(look).mark, LidStyle::Mark::photo);
}

TEST(LidStyle, engravingKeepsTwoLinesOfTwentyFourCharacters) {
    const std::string thirty(30, 'x');
    const std::string twentyFour(24, 'x');
    // Each line is cut by itself, and empty lines count: "\n\nword" has three, and the two kept
    // ones leave a single "\n". Length is in characters as read, so 23 letters and a CR LF make 24
    // although they take 25 bytes, and both halves of a flag share the last place. A lone CR does
    // not end a line either, so c is kept.
    const std::vector<std::pair<std::string, std::string>> table{
        {"", ""},
        {"one\ntwo\nthree", "one\ntwo"},
        {thirty, twentyFour},
        {thirty + "\n" + thirty, twentyFour + "\n" + twentyFour},
        {"\n\nword", "\n"},
        {"end\n", "end\n"},
        {"a\r\nb", "a\r\nb"},  // CR LF is one character and no line break
        {std::string(23, 'a') + "\r\nbbb", std::string(23, 'a') + "\r\n"},
        {"a\rb\nc", "a\rb\nc"},
        {std::string(23, 'a') + "\U0001F1E9\U0001F1EAz", std::string(23, 'a') + "\U0001F1E9\U0001F1EA"},
    };
    for (const auto& [text, expected] : table) EXPECT_EQ(LidStyle::trimmedEngraving(text), expected) << text;
    // Reading applies the same cut, so stored text that is too long is shortened, while a value of
    // the wrong type is refused.
    EXPECT_EQ(LidStyle::fromJSON(Json{{"engraving", "one\ntwo\nthree"}}).engraving, "one\ntwo");
}

TEST(LidStyle, labelsAndPresets) {
    EXPECT_EQ(label(LidStyle::Mark::theme), "Match the look");
    const auto saved = VelText::translate;
    VelText::translate = [](const std::string& text) { return text == "Nothing" ? std::string("Nichts") : text; };
    // The lookup goes by the English text, so this label changes and the others do not. A failed
    // EXPECT carries on, so the next line still restores the translation.
    EXPECT_EQ(label(LidStyle::Mark::none), "Nichts");
    VelText::translate = saved;
    EXPECT_EQ(label(LidStyle::Skin::none), "None");
    EXPECT_EQ(allCases<LidStyle::Skin>().size(), 8u);
    const auto& presets = LidStyle::presets();
    ASSERT_EQ(presets.size(), 12u);
    EXPECT_EQ(presets.back().name, "Cherry");
    expectBytes(presets.back().color, 179, 38, 58);
}

}  // namespace
}  // namespace vel
