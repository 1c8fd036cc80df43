/*
 * Turns a style set and one look's own colours into a complete Theme, and keeps the ordered list
 * of built-in looks. Look functions such as Theme::iMacG4() call makeLook for their own static;
 * catalogue() calls the listed functions once and stores copies, and Theme::all() hands out a copy
 * of that list. Control has to run from the list to the looks and not back: a look that called
 * catalogue() while the list is being built would re-enter its initialisation, which is undefined
 * behaviour.
 */
#include "kit/themes/ThemeLook.hpp"

namespace vel {
namespace theme_catalogue {

Theme makeLook(const StyleSet& set, std::string_view id, std::string_view name, std::string_view tagline,
               const LookColours& colours) {
    // Every field of Theme is assigned below, so none of its defaults survives by omission. A
    // field added to Theme but not here would keep its default in each look built this way, with
    // no compile error.
    Theme theme;
    theme.id = id;
    theme.name = name;
    theme.tagline = tagline;
    theme.bezel = colours.bezel;
    theme.bezelEdge = colours.bezelEdge;
    theme.bezelThickness = set.bezelThickness;
    theme.screenCornerRadius = set.screenCornerRadius;
    theme.deckTop = colours.deckTop;
    theme.deckBottom = colours.deckBottom;
    theme.deckEdge = colours.deckEdge;
    theme.keyFill = colours.keyFill;
    theme.keyModifierFill = colours.keyModifierFill;
    theme.keyPressed = colours.keyPressed;
    theme.keyLegend = colours.keyLegend;
    theme.keyLatched = colours.keyLatched;
    theme.keyBorder = colours.keyBorder;
    theme.keyCornerRadius = set.keyCornerRadius;
    theme.keyShadow = set.keyShadow;
    theme.legendFont = set.legendFont;
    theme.trackpadFill = colours.trackpadFill;
    theme.trackpadBorder = colours.trackpadBorder;
    theme.trackpadShape = set.trackpadShape;
    theme.decoration = set.decoration;
    theme.decorationColor = colours.decorationColor;
    theme.lidTop = colours.lidTop;
    theme.lidBottom = colours.lidBottom;
    theme.emblem = set.emblem;
    theme.emblemColor = colours.emblemColor;
    theme.clickStyle = set.clickStyle;
    theme.keyboardWell = colours.keyboardWell;
    theme.symbolLegends = set.symbolLegends;
    // None has to be stored explicitly, because a fresh Theme starts with "lock"; a symbol that is
    // set is copied into a string the look owns.
    theme.lockKeySymbol = set.lockKeySymbol ? std::optional<std::string>(*set.lockKeySymbol) : std::nullopt;
    theme.family = set.family;
    theme.years = set.years;
    theme.collection = set.collection;
    theme.camera = set.camera;
    theme.screenBorder = colours.screenBorder;
    theme.speakers = set.speakers;
    theme.speakerColor = colours.speakerColor;
    theme.keyGap = set.keyGap;
    theme.keyDepth = set.keyDepth;
    theme.keySide = colours.keySide;
    theme.trackpadScale = set.trackpadScale;
    theme.trackpadButton = set.trackpadButton;
    theme.lidFinish = set.lidFinish;
    theme.lidGlow = set.lidGlow;
    theme.crt = set.crt;
    theme.bezelRim = colours.bezelRim;
    theme.chin = set.chin;
    theme.chinMinimum = set.chinMinimum;
    theme.functionKeyFill = colours.functionKeyFill;
    theme.mouse = set.mouse;
    theme.mouseColor = colours.mouseColor;
    theme.emblemStyle = set.emblemStyle;
    theme.lidBack = set.lidBack;
    theme.sleepLight = set.sleepLight;
    return theme;
}

const std::vector<Theme>& catalogue() {
    // The position here is the order all() returns, and a new look function stays out of the list
    // until it is added here.
    static const std::vector<Theme> looks{
        Theme::spaceBlack(), Theme::graphite(), Theme::proSilver(), Theme::midnight(), Theme::starlight(),
        Theme::skyBlue(), Theme::touchBarGray(), Theme::touchBarSilver(), Theme::roseGold(), Theme::gold(),
        Theme::airWedge(), Theme::unibody(), Theme::macbookWhite(), Theme::macbookBlack(), Theme::powerBookG4(),
        Theme::iBookSnow(), Theme::tangerine(), Theme::lagoon(), Theme::keyLime(), Theme::indigo(),
        Theme::graphiteClamshell(), Theme::powerBookG3(), Theme::powerBook100(), Theme::iMacG4(), Theme::eMac(),
        Theme::cube(), Theme::bondiBlue(), Theme::strawberry(), Theme::grape(), Theme::lime(),
        Theme::twentiethAnniversary(), Theme::next(), Theme::amiga500(), Theme::macintosh(), Theme::appleIIc(),
        Theme::lisa(), Theme::appleIIe(), Theme::commodore64(), Theme::zxSpectrum(),
    };
    return looks;
}

}  // namespace theme_catalogue

// Returning by value copies the list, so a caller may sort or edit the result without touching the
// shared one.
std::vector<Theme> Theme::all() { return theme_catalogue::catalogue(); }

}  // namespace vel
