/*
 * Parses property text of NUL-ended fields and checks what comes out: layouts with their variants,
 * a source identifier for each layout, and the physical keyboard shape. Identifiers and shape are
 * both worked out from the parsed fields, so parsing comes first in each of those tests. The last
 * test is separate and checks which session settings rule input sources out, and with what reason.
 */
#include "platform/keyboard/InputSources.hpp"
#include "platform/keyboard/XkbRulesNames.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

using namespace std::string_literals;

TEST(XkbRulesNames, parsesTheProperty) {
    // The s suffix keeps the embedded NULs; as a plain C string the text would end after "evdev".
    const auto names = XkbRulesNames::parse("evdev\0pc105\0us,de,fr\0,nodeadkeys,\0grp:alt_shift_toggle\0"s);
    EXPECT_EQ(names.rules, "evdev");
    EXPECT_EQ(names.model, "pc105");
    EXPECT_EQ(names.layouts, (std::vector<std::string>{"us", "de", "fr"}));
    // Variants belong to layouts by position, so the empty places have to stay: "nodeadkeys" at
    // index 1 goes with "de", and index 3 is past the last layout.
    EXPECT_EQ(names.variants, (std::vector<std::string>{"", "nodeadkeys", ""}));
    EXPECT_EQ(names.options, "grp:alt_shift_toggle");
    EXPECT_EQ(names.sourceId(0), "xkb:us");
    EXPECT_EQ(names.sourceId(1), "xkb:de(nodeadkeys)");
    EXPECT_EQ(names.sourceId(2), "xkb:fr");
    EXPECT_EQ(names.sourceId(3), std::nullopt);

    // Xvfb's own: no variants or options at all; a cut-off property.
    const auto plain = XkbRulesNames::parse("evdev\0pc105\0us\0\0\0"s);
    EXPECT_EQ(plain.layouts, (std::vector<std::string>{"us"}));
    EXPECT_TRUE(plain.variants.empty());
    EXPECT_EQ(plain.sourceId(0), "xkb:us");
    EXPECT_EQ(XkbRulesNames::parse("evdev\0pc10"s), (XkbRulesNames{.rules = "evdev", .model = "pc10"}));
    EXPECT_EQ(XkbRulesNames::parse(""), XkbRulesNames{});
    // An empty first layout gives no identifier; "de" does not move up from index 1.
    EXPECT_EQ(XkbRulesNames::parse("a\0b\0,de\0"s).sourceId(0), std::nullopt);
}

TEST(XkbRulesNames, shapeFromTheModelAndTheFirstLayout) {
    struct Case {
        const char* model;
        const char* layouts;
        KeyboardShape shape;
    };
    // With pc105 the first layout decides, so "us,de" is ANSI and "de,us" is ISO. The pc104 and
    // pc101 models stay ANSI even with "de" or "gb", and a JIS model wins over "us".
    const Case cases[] = {
        {"pc105", "us", KeyboardShape::ansi},    {"pc105", "us,de", KeyboardShape::ansi},
        {"pc105", "de,us", KeyboardShape::iso},  {"pc104", "de", KeyboardShape::ansi},
        {"pc101", "gb", KeyboardShape::ansi},    {"pc105", "gb", KeyboardShape::iso},
        {"pc105", "jp", KeyboardShape::jis},     {"jp106", "us", KeyboardShape::jis},
        {"applealu_jis", "us", KeyboardShape::jis}, {"pc105", "", KeyboardShape::iso},
        {"pc105", "de,jp", KeyboardShape::iso},
    };
    for (const auto& c : cases) {
        const auto names = XkbRulesNames::parse("evdev\0"s + c.model + "\0"s + c.layouts + "\0\0"s);
        EXPECT_EQ(names.shape(), c.shape) << c.model << " " << c.layouts;
    }
}

TEST(InputSources, unavailableWithoutAnXDisplayOrUnderWayland) {
    EXPECT_EQ(inputSourcesUnavailableReason("", "x11", ":0"), std::nullopt);
    EXPECT_EQ(inputSourcesUnavailableReason("", "", ":3"), std::nullopt);
    EXPECT_EQ(inputSourcesUnavailableReason("", "", ""), "there is no X display");
    const auto wayland = "this is a Wayland session; Velmora Host needs an Xorg session";
    EXPECT_EQ(inputSourcesUnavailableReason("wayland-0", "", ":0"), wayland);
    EXPECT_EQ(inputSourcesUnavailableReason("", "wayland", ":0"), wayland);
}

}  // namespace
}  // namespace vel
