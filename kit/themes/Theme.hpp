#pragma once

#include "kit/base/VelJSON.hpp"
#include "kit/themes/ClickStyle.hpp"
#include "kit/themes/LidFinish.hpp"
#include "kit/themes/RGBA.hpp"
#include "kit/themes/ThemeReadError.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// One complete look of the phone drawn as a computer: the lid or monitor
// that holds the streamed screen, the deck with keyboard and trackpad, the
// mouse beside it, and the texts that name the look. Plain data, usable from
// any thread; the painting belongs to the phone app.
//
// A look built in code takes the defaults below for the fields that have
// one; the stored form (toJSON/fromJSON) fills in none of them.
struct Theme {
    enum class LegendFont : std::uint8_t { system, rounded, monospaced, serif };
    enum class TrackpadShape : std::uint8_t { rounded, pill, ball };
    enum class Camera : std::uint8_t { none, dot, notch };
    enum class Speakers : std::uint8_t { none, sides, top };
    // Only a grouping for the picker, listed in this order.
    enum class Collection : std::uint8_t { laptops, classics, more };
    enum class Chin : std::uint8_t { none, slot, floppy, speakers, vents };
    enum class Mouse : std::uint8_t { none, box, twoButton, puck, oval };
    enum class EmblemStyle : std::uint8_t { plain, rainbow, frosted, polished };
    enum class LidBack : std::uint8_t { lid, compactMac, crt, iMacG3, iMacG4, cube };
    enum class Decoration : std::uint8_t { none, roundGrilles, slotGrilles, rainbowStripe, leatherRests };
    enum class Emblem : std::uint8_t { velRings, stripes, monogram, none };
    using ClickStyle = vel::ClickStyle;

    struct Group;

    // The fields, in the order the stored form, equality and hashing use.
    std::string id;  // stable, lower case with hyphens: what the app keeps
    std::string name;
    std::string tagline;
    RGBA bezel;
    RGBA bezelEdge;
    double bezelThickness = 0;
    double screenCornerRadius = 0;
    RGBA deckTop;
    RGBA deckBottom;
    RGBA deckEdge;
    RGBA keyFill;
    RGBA keyModifierFill;
    RGBA keyPressed;
    RGBA keyLegend;
    RGBA keyLatched;
    std::optional<RGBA> keyBorder;  // none: keys without an outline
    double keyCornerRadius = 0;
    bool keyShadow = false;
    LegendFont legendFont = LegendFont::system;
    RGBA trackpadFill;
    RGBA trackpadBorder;
    TrackpadShape trackpadShape = TrackpadShape::rounded;
    Decoration decoration = Decoration::none;
    RGBA decorationColor;
    RGBA lidTop;
    RGBA lidBottom;
    Emblem emblem = Emblem::velRings;
    RGBA emblemColor;  // also the etch of a lid that follows the look
    ClickStyle clickStyle = ClickStyle::macbook;
    std::optional<RGBA> keyboardWell;  // none: keys sit on the deck
    bool symbolLegends = false;
    std::optional<std::string> lockKeySymbol = "lock";  // the top-right key's symbol
    std::string family;
    std::string years;  // "today" in it is translated for display
    Collection collection = Collection::more;
    Camera camera = Camera::none;
    std::optional<RGBA> screenBorder;
    Speakers speakers = Speakers::none;
    std::optional<RGBA> speakerColor;
    double keyGap = 0.1;
    double keyDepth = 0;  // 0 draws flat keys
    std::optional<RGBA> keySide;
    double trackpadScale = 1;
    bool trackpadButton = false;
    LidFinish lidFinish = LidFinish::matte;
    bool lidGlow = false;
    bool crt = false;
    std::optional<RGBA> bezelRim;
    Chin chin = Chin::none;
    double chinMinimum = 0;
    std::optional<RGBA> functionKeyFill;
    Mouse mouse = Mouse::none;
    std::optional<RGBA> mouseColor;
    EmblemStyle emblemStyle = EmblemStyle::plain;
    LidBack lidBack = LidBack::lid;
    bool sleepLight = false;

    // "Family Name (years)", or just the name when there is no family.
    std::string fullName() const;
    std::string localizedTagline() const;
    // The years with every "today" translated (looked up once per call).
    std::string localizedYears() const;

    // Over all fields: texts by their bytes, numbers by value (a NaN never
    // equals), so the identifier alone makes no two looks equal.
    bool operator==(const Theme& other) const;
    std::size_t hash() const;

    // The stored form. toJSON throws JSONError when a number is not finite
    // (VelJSON::encode then gives no bytes); fromJSON throws ThemeReadError
    // for the first field, in declaration order, that does not read.
    Json toJSON() const;
    static Theme fromJSON(const Json& json);

    // The built-in looks. Each is made once, on first use from any thread;
    // every read is a copy, so changing it changes no other reader's look.
    static Theme spaceBlack();
    static Theme graphite();
    static Theme proSilver();
    static Theme midnight();
    static Theme starlight();
    static Theme skyBlue();
    static Theme touchBarGray();
    static Theme touchBarSilver();
    static Theme roseGold();
    static Theme gold();
    static Theme airWedge();
    static Theme unibody();
    static Theme macbookWhite();
    static Theme macbookBlack();
    static Theme powerBookG4();
    static Theme iBookSnow();
    static Theme tangerine();
    static Theme lagoon();
    static Theme keyLime();
    static Theme indigo();
    static Theme graphiteClamshell();
    static Theme powerBookG3();
    static Theme powerBook100();
    static Theme iMacG4();
    static Theme eMac();
    static Theme cube();
    static Theme bondiBlue();
    static Theme strawberry();
    static Theme grape();
    static Theme lime();
    static Theme twentiethAnniversary();
    static Theme next();
    static Theme amiga500();
    static Theme macintosh();
    static Theme appleIIc();
    static Theme lisa();
    static Theme appleIIe();
    static Theme commodore64();
    static Theme zxSpectrum();
    // All 39, in catalogue order.
    static std::vector<Theme> all();

    // The look with this identifier (after one step through the aliases of
    // retired identifiers); graphite() for anything else. Never fails.
    static Theme named(std::string_view id);
    // The catalogue as the picker lists it: looks of one title, years and
    // collection together, groups in order of first appearance.
    static std::vector<Group> groups();
};

struct Theme::Group {
    std::string title;  // the family, or "More looks" without one
    std::string years;
    Collection collection = Collection::more;
    std::vector<Theme> themes;

    bool operator==(const Group&) const = default;
};

}  // namespace vel

template <>
struct std::hash<vel::Theme> {
    std::size_t operator()(const vel::Theme& theme) const { return theme.hash(); }
};

// The case names, exact and case-sensitive, of the stored form.
template <>
struct vel::JsonEnum<vel::Theme::LegendFont> {
    using E = vel::Theme::LegendFont;
    static constexpr std::array cases{std::pair{E::system, std::string_view("system")},
                                      std::pair{E::rounded, std::string_view("rounded")},
                                      std::pair{E::monospaced, std::string_view("monospaced")},
                                      std::pair{E::serif, std::string_view("serif")}};
};
template <>
struct vel::JsonEnum<vel::Theme::TrackpadShape> {
    using E = vel::Theme::TrackpadShape;
    static constexpr std::array cases{std::pair{E::rounded, std::string_view("rounded")},
                                      std::pair{E::pill, std::string_view("pill")},
                                      std::pair{E::ball, std::string_view("ball")}};
};
template <>
struct vel::JsonEnum<vel::Theme::Camera> {
    using E = vel::Theme::Camera;
    static constexpr std::array cases{std::pair{E::none, std::string_view("none")},
                                      std::pair{E::dot, std::string_view("dot")},
                                      std::pair{E::notch, std::string_view("notch")}};
};
template <>
struct vel::JsonEnum<vel::Theme::Speakers> {
    using E = vel::Theme::Speakers;
    static constexpr std::array cases{std::pair{E::none, std::string_view("none")},
                                      std::pair{E::sides, std::string_view("sides")},
                                      std::pair{E::top, std::string_view("top")}};
};
template <>
struct vel::JsonEnum<vel::Theme::Collection> {
    using E = vel::Theme::Collection;
    static constexpr std::array cases{std::pair{E::laptops, std::string_view("laptops")},
                                      std::pair{E::classics, std::string_view("classics")},
                                      std::pair{E::more, std::string_view("more")}};
};
template <>
struct vel::JsonEnum<vel::Theme::Chin> {
    using E = vel::Theme::Chin;
    static constexpr std::array cases{std::pair{E::none, std::string_view("none")},
                                      std::pair{E::slot, std::string_view("slot")},
                                      std::pair{E::floppy, std::string_view("floppy")},
                                      std::pair{E::speakers, std::string_view("speakers")},
                                      std::pair{E::vents, std::string_view("vents")}};
};
template <>
struct vel::JsonEnum<vel::Theme::Mouse> {
    using E = vel::Theme::Mouse;
    static constexpr std::array cases{std::pair{E::none, std::string_view("none")},
                                      std::pair{E::box, std::string_view("box")},
                                      std::pair{E::twoButton, std::string_view("twoButton")},
                                      std::pair{E::puck, std::string_view("puck")},
                                      std::pair{E::oval, std::string_view("oval")}};
};
template <>
struct vel::JsonEnum<vel::Theme::EmblemStyle> {
    using E = vel::Theme::EmblemStyle;
    static constexpr std::array cases{std::pair{E::plain, std::string_view("plain")},
                                      std::pair{E::rainbow, std::string_view("rainbow")},
                                      std::pair{E::frosted, std::string_view("frosted")},
                                      std::pair{E::polished, std::string_view("polished")}};
};
template <>
struct vel::JsonEnum<vel::Theme::LidBack> {
    using E = vel::Theme::LidBack;
    static constexpr std::array cases{std::pair{E::lid, std::string_view("lid")},
                                      std::pair{E::compactMac, std::string_view("compactMac")},
                                      std::pair{E::crt, std::string_view("crt")},
                                      std::pair{E::iMacG3, std::string_view("iMacG3")},
                                      std::pair{E::iMacG4, std::string_view("iMacG4")},
                                      std::pair{E::cube, std::string_view("cube")}};
};
template <>
struct vel::JsonEnum<vel::Theme::Decoration> {
    using E = vel::Theme::Decoration;
    static constexpr std::array cases{std::pair{E::none, std::string_view("none")},
                                      std::pair{E::roundGrilles, std::string_view("roundGrilles")},
                                      std::pair{E::slotGrilles, std::string_view("slotGrilles")},
                                      std::pair{E::rainbowStripe, std::string_view("rainbowStripe")},
                                      std::pair{E::leatherRests, std::string_view("leatherRests")}};
};
template <>
struct vel::JsonEnum<vel::Theme::Emblem> {
    using E = vel::Theme::Emblem;
    static constexpr std::array cases{std::pair{E::velRings, std::string_view("velRings")},
                                      std::pair{E::stripes, std::string_view("stripes")},
                                      std::pair{E::monogram, std::string_view("monogram")},
                                      std::pair{E::none, std::string_view("none")}};
};
