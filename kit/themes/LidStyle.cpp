/*
 * Works a lid style out against a look, and holds the preset colours, the labels and the skins'
 * base colours. resolved() first takes surface and etch from the look or from the user's colour,
 * then lets a skin's material replace the etch, and last picks the mark's colour, so the glow wins
 * over both. It changes neither the style nor the look. Engravings are trimmed separately, by
 * whole characters.
 */
#include "kit/themes/LidStyle.hpp"

#include "kit/base/Graphemes.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/base/VelText.hpp"

namespace vel {
namespace {

// Lighter or darker by a share of the way to white or black; alpha is set.
RGBA towardsWhite(const RGBA& c, double share, double alpha) {
    // A channel of 0.2 with a share of 0.1 becomes 0.2 + 0.1 * 0.8 = 0.28; channels within 0 to 1
    // stay there for shares from 0 to 1.
    return {c.r + share * (1 - c.r), c.g + share * (1 - c.g), c.b + share * (1 - c.b), alpha};
}
RGBA towardsBlack(const RGBA& c, double share, double alpha) {
    // A channel of 0.5 with a share of 0.12 becomes 0.5 - 0.06 = 0.44.
    return {c.r - share * c.r, c.g - share * c.g, c.b - share * c.b, alpha};
}

// A colour given as bytes, as the tables of lid colours list them.
RGBA opaque(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }

// Strictly above counts as light: 0.55 itself is dark.
bool isLight(const RGBA& c) { return c.luminance() > 0.55; }

// The Unicode space separators (Zs) and the tab; line breaks are not blank
// here, so initials of a line feed still show.
bool isSpaceOrTab(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Empty text is blank too, as the loop never runs. Bytes that don't decode count as something to
// show.
bool isBlank(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = decodeUTF8At(text, at);
        if (!decoded || !isSpaceOrTab(decoded->value)) return false;
        at += decoded->length;
    }
    return true;
}

}  // namespace

LidStyle::Sticker::Sticker(std::string kind, double x, double y, double size, double angle)
    : Sticker(Uuid::random(), std::move(kind), x, y, size, angle) {}

LidStyle::Sticker::Sticker(Uuid id, std::string kind, double x, double y, double size, double angle)
    : id(id), kind(std::move(kind)), x(x), y(y), size(size), angle(angle) {}

LidStyle::Resolved LidStyle::resolved(const Theme& theme) const {
    Resolved out;
    RGBA etch;
    if (followsTheme) {
        out.top = theme.lidTop;
        out.bottom = theme.lidBottom;
        etch = theme.emblemColor;
        out.finish = theme.lidFinish;
    } else {
        // One colour gives both ends of the lid's shading: a little lighter at the top, a little
        // darker at the bottom, with its own alpha.
        out.top = towardsWhite(color, 0.1, color.a);
        out.bottom = towardsBlack(color, 0.12, color.a);
        // The etch moves away from the lid's own brightness to stay visible. On a dark lid a
        // channel of 60/255, about 0.235, becomes 0.235 + 0.35 * 0.765, about 0.503.
        etch = isLight(color) ? towardsBlack(color, 0.32, color.a) : towardsWhite(color, 0.35, color.a);
        out.finish = finish;
    }

    // Initials with nothing to show fall back to the look's mark.
    out.mark = mark == Mark::initials && isBlank(initials) ? Mark::theme : mark;

    // A material's etch is its own, whatever the colour under it.
    if (const auto material = base(skin))
        etch = isLight(*material) ? towardsBlack(*material, 0.32, 1) : towardsWhite(*material, 0.4, 1);

    out.glows = glows(theme);
    // A glowing mark is nearly white whatever the etch; `etchColor` below still carries the etch
    // itself.
    out.markColor = out.glows ? RGBA(1, 1, 1, 0.95) : etch;
    out.emblem = theme.emblem;
    // Tests the mark worked out above, not the stored one, so blank initials also get the look's
    // emblem style.
    out.emblemStyle = out.mark == Mark::theme ? theme.emblemStyle : Theme::EmblemStyle::plain;
    // Any skin hides the look's own back, `clear` included, although that skin has no base colour.
    out.back = followsTheme && skin == Skin::none ? theme.lidBack : Theme::LidBack::lid;
    out.skin = skin;
    out.etchColor = etch;
    return out;
}

// While the look is followed, `glow` can add a glow but not switch off the look's. Otherwise
// `glow` alone decides.
bool LidStyle::glows(const Theme& theme) const { return glow || (followsTheme && theme.lidGlow); }

// A stored false counts as a choice and overrules a look that has the light.
bool LidStyle::showsSleepLight(const Theme& theme) const { return sleepLight.value_or(theme.sleepLight); }

std::string LidStyle::trimmedEngraving(std::string_view text) {
    // Line feeds are found among whole characters, so "\r\n" (one
    // character) never breaks a line.
    std::vector<std::string> lines(1);
    for (auto& cluster : graphemeClusters(text)) {
        if (cluster == "\n") {
            // The second line feed ends the reading: "a\nb\nc" gives "a\nb".
            if (lines.size() == 2) break;
            lines.emplace_back();
        } else {
            lines.back() += cluster;
        }
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        // Each line is cut on its own, so the result has at most 24 + 1 + 24 = 49 characters. A
        // long first line doesn't spill into the second.
        out += graphemePrefix(lines[i], maxEngravingLine);
    }
    return out;
}

const std::vector<LidStyle::Preset>& LidStyle::presets() {
    static const std::vector<Preset> list{
        {"Graphite", opaque(60, 62, 67)},    {"Black", opaque(22, 23, 26)},     {"Silver", opaque(201, 203, 207)},
        {"Sand", opaque(227, 213, 190)},     {"Midnight", opaque(31, 42, 68)},  {"Sky", opaque(156, 195, 230)},
        {"Teal", opaque(28, 138, 150)},      {"Forest", opaque(47, 93, 70)},    {"Tangerine", opaque(240, 138, 36)},
        {"Rose", opaque(231, 163, 177)},     {"Lilac", opaque(183, 166, 224)},  {"Cherry", opaque(179, 38, 58)},
    };
    return list;
}

std::string_view label(LidStyle::Skin skin) {
    switch (skin) {
        case LidStyle::Skin::none: return "None";
        case LidStyle::Skin::carbon: return "Carbon";
        case LidStyle::Skin::walnut: return "Walnut";
        case LidStyle::Skin::leather: return "Leather";
        case LidStyle::Skin::marble: return "Marble";
        case LidStyle::Skin::denim: return "Denim";
        case LidStyle::Skin::camo: return "Camo";
        case LidStyle::Skin::clear: return "See-through";
    }
    // Reached only by a value outside the enum. With no default case above, a compiler can warn
    // about a skin that was added without a label.
    return {};
}

std::string label(LidStyle::Mark mark) {
    switch (mark) {
        case LidStyle::Mark::theme: return VelText::translate("Match the look");
        case LidStyle::Mark::initials: return VelText::translate("Your initials");
        case LidStyle::Mark::photo: return VelText::translate("Your photo");
        case LidStyle::Mark::none: return VelText::translate("Nothing");
    }
    return {};
}

// resolved() takes the etch from this colour when there is one, so a new material needs an entry
// here to get an etch of its own.
std::optional<RGBA> base(LidStyle::Skin skin) {
    switch (skin) {
        case LidStyle::Skin::carbon: return opaque(30, 31, 33);
        case LidStyle::Skin::walnut: return opaque(107, 74, 51);
        case LidStyle::Skin::leather: return opaque(122, 78, 51);
        case LidStyle::Skin::marble: return opaque(237, 235, 230);
        case LidStyle::Skin::denim: return opaque(61, 90, 128);
        case LidStyle::Skin::camo: return opaque(91, 107, 74);
        case LidStyle::Skin::none:
        case LidStyle::Skin::clear: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace vel
