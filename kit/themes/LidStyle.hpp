#pragma once

#include "kit/base/Uuid.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/themes/LidFinish.hpp"
#include "kit/themes/RGBA.hpp"
#include "kit/themes/Theme.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// The user's own lid: follow the look, or a colour and finish of its own;
// what sits in its middle; glow, the Mac's name, a skin, stickers, an
// engraving and the sleep light. A plain value, usable from any thread.
// Before drawing it is worked out against the current look (resolved()).
struct LidStyle {
    using Finish = LidFinish;
    enum class Skin : std::uint8_t { none, carbon, walnut, leather, marble, denim, camo, clear };
    enum class Mark : std::uint8_t { theme, initials, photo, none };
    enum class Turn : std::uint8_t { left, right };

    // One sticker; position, size and angle are the phone app's units.
    struct Sticker {
        Uuid id;
        std::string kind;  // the artwork; the set of kinds is the app's
        double x = 0;
        double y = 0;
        double size = 0;
        double angle = 0;

        // A new sticker, with a fresh random identity.
        Sticker(std::string kind, double x, double y, double size, double angle);
        Sticker(Uuid id, std::string kind, double x, double y, double size, double angle);

        bool operator==(const Sticker&) const = default;
        // Every key written, every key required; reading throws ThemeReadError.
        Json toJSON() const;
        static Sticker fromJSON(const Json& json);
    };

    // A lid style worked out against a look: what the drawing uses.
    struct Resolved {
        RGBA top;
        RGBA bottom;
        RGBA markColor;
        Finish finish = Finish::matte;
        Mark mark = Mark::theme;
        Theme::Emblem emblem = Theme::Emblem::velRings;
        bool glows = false;
        Theme::EmblemStyle emblemStyle = Theme::EmblemStyle::plain;
        Skin skin = Skin::none;
        Theme::LidBack back = Theme::LidBack::lid;
        RGBA etchColor = RGBA(128.0 / 255.0, 128.0 / 255.0, 128.0 / 255.0, 1);  // the mark's, unless it glows

        bool operator==(const Resolved&) const = default;
    };

    struct Preset {
        std::string name;  // as stored; the caller translates it for display
        RGBA color;
    };

    // Limits in characters as a person counts them (grapheme clusters).
    static constexpr std::size_t maxInitials = 3;
    static constexpr std::size_t maxStickers = 24;
    static constexpr std::size_t maxEngravingLine = 24;

    bool followsTheme = true;
    RGBA color = RGBA(60.0 / 255.0, 62.0 / 255.0, 67.0 / 255.0, 1);  // "Graphite"
    Finish finish = Finish::matte;
    Mark mark = Mark::theme;
    std::string initials;
    bool glow = false;
    bool showsMacName = false;
    Turn markTurn = Turn::right;
    Skin skin = Skin::none;
    std::vector<Sticker> stickers;
    std::string engraving;
    std::optional<bool> sleepLight;  // none: as the look says

    bool operator==(const LidStyle&) const = default;

    Resolved resolved(const Theme& theme) const;
    bool glows(const Theme& theme) const;
    bool showsSleepLight(const Theme& theme) const;
    // The look's finish. Named apart from the `finish` field, which C++ will
    // not let a static function share.
    static Finish finishFor(const Theme& theme) { return theme.lidFinish; }
    // At most two lines, split at line feeds only, of at most 24 characters.
    static std::string trimmedEngraving(std::string_view text);
    // The named lid colours, made once on first use from any thread.
    static const std::vector<Preset>& presets();

    // Writing throws JSONError when a number is not finite. Reading is
    // tolerant: a missing key (or null) takes its default, an unreadable
    // finish, mark, turn or skin takes its default, an unreadable sticker
    // list becomes empty; any other unreadable key throws ThemeReadError.
    Json toJSON() const;
    static LidStyle fromJSON(const Json& json);
};

// The picker's texts: skin labels as they are, mark labels translated.
std::string_view label(LidStyle::Skin skin);
std::string label(LidStyle::Mark mark);
// The colour that stands for a skin's material; none for none and clear.
std::optional<RGBA> base(LidStyle::Skin skin);

}  // namespace vel

template <>
struct vel::JsonEnum<vel::LidStyle::Skin> {
    using E = vel::LidStyle::Skin;
    static constexpr std::array cases{
        std::pair{E::none, std::string_view("none")},       std::pair{E::carbon, std::string_view("carbon")},
        std::pair{E::walnut, std::string_view("walnut")},   std::pair{E::leather, std::string_view("leather")},
        std::pair{E::marble, std::string_view("marble")},   std::pair{E::denim, std::string_view("denim")},
        std::pair{E::camo, std::string_view("camo")},       std::pair{E::clear, std::string_view("clear")}};
};
template <>
struct vel::JsonEnum<vel::LidStyle::Mark> {
    using E = vel::LidStyle::Mark;
    static constexpr std::array cases{std::pair{E::theme, std::string_view("theme")},
                                      std::pair{E::initials, std::string_view("initials")},
                                      std::pair{E::photo, std::string_view("photo")},
                                      std::pair{E::none, std::string_view("none")}};
};
template <>
struct vel::JsonEnum<vel::LidStyle::Turn> {
    using E = vel::LidStyle::Turn;
    static constexpr std::array cases{std::pair{E::left, std::string_view("left")},
                                      std::pair{E::right, std::string_view("right")}};
};
