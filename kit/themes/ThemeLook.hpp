#pragma once

// How the built-in looks are made: what the looks of one computer and years
// share (its style set), what each look colours on its own, and the one
// builder that sets every field of a look from the two.

#include "kit/themes/Theme.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace vel::theme_catalogue {

struct StyleSet {
    std::string_view family;
    std::string_view years;
    Theme::Collection collection;
    double bezelThickness;
    double screenCornerRadius;
    double keyCornerRadius;
    double keyGap;
    double keyDepth;
    double trackpadScale;
    double chinMinimum;
    Theme::Camera camera;
    Theme::Speakers speakers;
    Theme::Decoration decoration;
    Theme::TrackpadShape trackpadShape;
    bool trackpadButton;
    Theme::Chin chin;
    Theme::Mouse mouse;
    bool crt;
    Theme::LidBack lidBack;
    bool keyShadow;
    Theme::LegendFont legendFont;
    bool symbolLegends;
    std::optional<std::string_view> lockKeySymbol;
    ClickStyle clickStyle;
    Theme::Emblem emblem;
    Theme::EmblemStyle emblemStyle;
    LidFinish lidFinish;
    bool lidGlow;
    bool sleepLight;
};

// A look's own colours; the optional ones are absent unless named.
struct LookColours {
    RGBA bezel, bezelEdge, deckTop, deckBottom, deckEdge, trackpadFill, trackpadBorder, decorationColor, lidTop,
        lidBottom, emblemColor;
    RGBA keyFill, keyModifierFill, keyPressed, keyLegend, keyLatched;
    std::optional<RGBA> keyBorder, keyboardWell, screenBorder, speakerColor, keySide, bezelRim, functionKeyFill,
        mouseColor;
};

constexpr RGBA rgb(std::uint32_t hex) { return RGBA(hex, 1); }

Theme makeLook(const StyleSet& set, std::string_view id, std::string_view name, std::string_view tagline,
               const LookColours& colours);

// The looks in catalogue order, made once; Theme::all() and Theme::named()
// read it without copying the whole list.
const std::vector<Theme>& catalogue();

}  // namespace vel::theme_catalogue
