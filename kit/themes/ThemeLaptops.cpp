/*
 * Builds the laptop looks, each from a style set that looks of one computer can share, three texts
 * (identifier, name, tagline) and a colour list of its own. Each function makes its look on the
 * first call, in a function-local static that C++ initializes once even when threads race, and
 * returns a copy. makeLook() joins set and colours, so a change to a set reaches each look built
 * on it, while a colour changed here touches one look. Theme::named() then finds looks by
 * identifier, and Theme::groups() gathers them by family, years and collection.
 */
#include "kit/themes/ThemeStyleSets.hpp"

// The laptops of the catalogue, from the current notched models back to a
// 1991 portable.

namespace vel {

using namespace theme_catalogue;

// The deck shades from 0x36383C at the top to 0x2C2E31 at the bottom, 10 or 11 steps darker in
// each channel. The other looks in this file also have a bottom darker than the top, for deck and
// lid alike.
Theme Theme::spaceBlack() {
    // The colours are designated initializers, so they must follow the order of LookColours, which
    // is not Theme's: here the key colours come after the lid. An optional colour that is not
    // named, such as keyBorder, stays absent.
    static const Theme look = makeLook(
        sets::macBookPro2021, "space-black", "Space Black",
        "Notch, black keys in a black well, speakers beside them, Touch ID",
        {.bezel = rgb(0x080809), .bezelEdge = rgb(0x2A2B2E), .deckTop = rgb(0x36383C), .deckBottom = rgb(0x2C2E31),
         .deckEdge = rgb(0x1C1D20), .trackpadFill = rgb(0x323438), .trackpadBorder = rgb(0x232427),
         .decorationColor = rgb(0x161719), .lidTop = rgb(0x3B3D41), .lidBottom = rgb(0x27292C),
         .emblemColor = rgb(0x6C6E73), .keyFill = rgb(0x111113), .keyModifierFill = rgb(0x111113),
         .keyPressed = rgb(0x2F2F33), .keyLegend = rgb(0xE4E4E6), .keyLatched = rgb(0x5E8BFF),
         .keyboardWell = rgb(0x070708), .speakerColor = rgb(0x131416)});
    // The return type is a value, so a caller may alter what it gets without changing the look
    // kept here. Later calls pay for this copy but do not build the look again.
    return look;
}

// Also the fallback: Theme::named() returns this look when no identifier matches. It calls this
// function directly, so the fallback does not depend on the look's place in the catalogue.
Theme Theme::graphite() {
    // The name "Space Gray" is used again by touchBarGray(). Names may repeat, since
    // Theme::named() compares identifiers and not names.
    static const Theme look = makeLook(
        sets::macBookPro2021, "graphite", "Space Gray",
        "Notch, black keys in a black well, speakers beside them, Touch ID",
        {.bezel = rgb(0x0B0B0D), .bezelEdge = rgb(0x3A3B3F), .deckTop = rgb(0x4A4C52), .deckBottom = rgb(0x3B3D42),
         .deckEdge = rgb(0x2A2B2F), .trackpadFill = rgb(0x45474C), .trackpadBorder = rgb(0x2E3034),
         .decorationColor = rgb(0x1C1D20), .lidTop = rgb(0x55575D), .lidBottom = rgb(0x3C3E43),
         .emblemColor = rgb(0x8D9096), .keyFill = rgb(0x161618), .keyModifierFill = rgb(0x161618),
         .keyPressed = rgb(0x3A3A3E), .keyLegend = rgb(0xE8E8EA), .keyLatched = rgb(0x5E8BFF),
         .keyboardWell = rgb(0x0A0A0B), .speakerColor = rgb(0x1E1F22)});
    return look;
}

// A light deck with near-black keys. A press lightens a key, from 0x151517 to 0x38383C, because
// there is hardly any room to go darker; the legend stays light in contrast to both.
Theme Theme::proSilver() {
    // As in the other two looks of this set, decorationColor is darker than deckEdge, 0x8E9094
    // against 0xB2B4B8. The remaining looks in this file give both the same value.
    static const Theme look = makeLook(
        sets::macBookPro2021, "pro-silver", "Silver",
        "Notch, black keys in a black well, speakers beside them, Touch ID",
        {.bezel = rgb(0x0A0A0B), .bezelEdge = rgb(0xA9ABAF), .deckTop = rgb(0xE2E3E6), .deckBottom = rgb(0xD3D5D8),
         .deckEdge = rgb(0xB2B4B8), .trackpadFill = rgb(0xD9DBDE), .trackpadBorder = rgb(0xB3B5B9),
         .decorationColor = rgb(0x8E9094), .lidTop = rgb(0xD8DADD), .lidBottom = rgb(0xBDBFC3),
         .emblemColor = rgb(0x9C9EA2), .keyFill = rgb(0x151517), .keyModifierFill = rgb(0x151517),
         .keyPressed = rgb(0x38383C), .keyLegend = rgb(0xE6E6E8), .keyLatched = rgb(0x5E8BFF),
         .keyboardWell = rgb(0x0B0B0C), .speakerColor = rgb(0x7D7F83)});
    return look;
}

// The looks of this set name no optional colour, so speakerColor and keyboardWell, which the looks
// above fill in, are absent here.
Theme Theme::midnight() {
    static const Theme look = makeLook(
        sets::macBookAir2022, "midnight", "Midnight",
        "Notch, black keys, Touch ID, speakers hidden in the hinge",
        {.bezel = rgb(0x08090B), .bezelEdge = rgb(0x2F3542), .deckTop = rgb(0x2F3541), .deckBottom = rgb(0x282D37),
         .deckEdge = rgb(0x1B1F27), .trackpadFill = rgb(0x2D333E), .trackpadBorder = rgb(0x20252E),
         .decorationColor = rgb(0x1B1F27), .lidTop = rgb(0x353C49), .lidBottom = rgb(0x252A34),
         .emblemColor = rgb(0x5B6270), .keyFill = rgb(0x111215), .keyModifierFill = rgb(0x111215),
         .keyPressed = rgb(0x31343B), .keyLegend = rgb(0xDADDE2), .keyLatched = rgb(0x5E8BFF)});
    return look;
}

// decorationColor repeats deckEdge, 0xBFB5A5. Nothing ties the two together, so a new edge colour
// takes two edits if they are to stay equal.
Theme Theme::starlight() {
    static const Theme look = makeLook(
        sets::macBookAir2022, "starlight", "Starlight",
        "Notch, black keys, Touch ID, speakers hidden in the hinge",
        {.bezel = rgb(0x0A0A0B), .bezelEdge = rgb(0xC9C0B1), .deckTop = rgb(0xE7DFD2), .deckBottom = rgb(0xDBD2C3),
         .deckEdge = rgb(0xBFB5A5), .trackpadFill = rgb(0xE1D9CB), .trackpadBorder = rgb(0xC4BAAA),
         .decorationColor = rgb(0xBFB5A5), .lidTop = rgb(0xE9E1D3), .lidBottom = rgb(0xD3C9B9),
         .emblemColor = rgb(0xB6AB99), .keyFill = rgb(0x141416), .keyModifierFill = rgb(0x141416),
         .keyPressed = rgb(0x37373B), .keyLegend = rgb(0xE6E4E0), .keyLatched = rgb(0x5E8BFF)});
    return look;
}

// keyFill and keyModifierFill are both 0x141416. LookColours does not derive one from the other,
// so letter keys and modifiers look alike just as long as both are changed together.
Theme Theme::skyBlue() {
    static const Theme look = makeLook(
        sets::macBookAir2022, "sky-blue", "Sky Blue",
        "Notch, black keys, Touch ID, speakers hidden in the hinge",
        {.bezel = rgb(0x0A0A0B), .bezelEdge = rgb(0xB5C2CC), .deckTop = rgb(0xD5DFE7), .deckBottom = rgb(0xC8D3DC),
         .deckEdge = rgb(0xA9B6C1), .trackpadFill = rgb(0xD0DAE2), .trackpadBorder = rgb(0xAEBBC6),
         .decorationColor = rgb(0xA9B6C1), .lidTop = rgb(0xD6E0E8), .lidBottom = rgb(0xBDC9D3),
         .emblemColor = rgb(0xA0AEBA), .keyFill = rgb(0x141416), .keyModifierFill = rgb(0x141416),
         .keyPressed = rgb(0x37383C), .keyLegend = rgb(0xE4E7EA), .keyLatched = rgb(0x5E8BFF)});
    return look;
}

// The bezel and the five key colours are the same as in touchBarSilver(). The two looks differ in
// the metal around them: bezel edge, deck, trackpad, lid, emblem and speakers.
Theme Theme::touchBarGray() {
    static const Theme look = makeLook(
        sets::macBookPro2016, "touchbar-gray", "Space Gray",
        "Thin black bezel, flat butterfly keys, Touch Bar and Touch ID",
        {.bezel = rgb(0x0B0B0C), .bezelEdge = rgb(0x6E6F73), .deckTop = rgb(0x8B8C90), .deckBottom = rgb(0x7D7E82),
         .deckEdge = rgb(0x606165), .trackpadFill = rgb(0x848589), .trackpadBorder = rgb(0x67686C),
         .decorationColor = rgb(0x606165), .lidTop = rgb(0x8E8F93), .lidBottom = rgb(0x76777B),
         .emblemColor = rgb(0x505155), .keyFill = rgb(0x1C1C1E), .keyModifierFill = rgb(0x1C1C1E),
         .keyPressed = rgb(0x3A3A3D), .keyLegend = rgb(0xD9D9DB), .keyLatched = rgb(0x5E8BFF),
         .speakerColor = rgb(0x404145)});
    return look;
}

// One of three looks here named "Silver", beside proSilver() and airWedge(). The set supplies the
// family and years that tell them apart in a list, and the identifier tells them apart in a
// lookup.
Theme Theme::touchBarSilver() {
    static const Theme look = makeLook(
        sets::macBookPro2016, "touchbar-silver", "Silver",
        "Thin black bezel, flat butterfly keys, Touch Bar and Touch ID",
        {.bezel = rgb(0x0B0B0C), .bezelEdge = rgb(0xB4B6B9), .deckTop = rgb(0xDDDEE1), .deckBottom = rgb(0xD0D1D4),
         .deckEdge = rgb(0xB0B2B5), .trackpadFill = rgb(0xD6D7DA), .trackpadBorder = rgb(0xB5B6B9),
         .decorationColor = rgb(0xB0B2B5), .lidTop = rgb(0xD9DADD), .lidBottom = rgb(0xC0C2C5),
         .emblemColor = rgb(0x9EA0A3), .keyFill = rgb(0x1C1C1E), .keyModifierFill = rgb(0x1C1C1E),
         .keyPressed = rgb(0x3A3A3D), .keyLegend = rgb(0xD9D9DB), .keyLatched = rgb(0x5E8BFF),
         .speakerColor = rgb(0x8C8E91)});
    return look;
}

// keyLatched is a rose, 0xC98D80, where the looks above use the blue 0x5E8BFF, so a latched key
// takes the tint of the case.
Theme Theme::roseGold() {
    static const Theme look = makeLook(
        sets::macBook2015, "rose-gold", "Rose Gold",
        "Butterfly keys edge to edge, a speaker strip above them",
        {.bezel = rgb(0x0B0B0C), .bezelEdge = rgb(0xD8B7AE), .deckTop = rgb(0xEBD0C9), .deckBottom = rgb(0xE0C2BA),
         .deckEdge = rgb(0xC9A79E), .trackpadFill = rgb(0xE6CAC2), .trackpadBorder = rgb(0xCBAAA1),
         .decorationColor = rgb(0xC9A79E), .lidTop = rgb(0xECD1CA), .lidBottom = rgb(0xD8B8AF),
         .emblemColor = rgb(0xC4A096), .keyFill = rgb(0x1C1C1E), .keyModifierFill = rgb(0x1C1C1E),
         .keyPressed = rgb(0x3A3A3D), .keyLegend = rgb(0xDCDCDE), .keyLatched = rgb(0xC98D80),
         .speakerColor = rgb(0xB08D84)});
    return look;
}

// Shares the bezel and the unlatched key colours of roseGold(). Its keyLatched, 0xC2A372, again
// follows the case, so a new case colour for either look should bring a new latched colour with
// it.
Theme Theme::gold() {
    static const Theme look = makeLook(
        sets::macBook2015, "gold", "Gold",
        "Butterfly keys edge to edge, a speaker strip above them",
        {.bezel = rgb(0x0B0B0C), .bezelEdge = rgb(0xD6C3A6), .deckTop = rgb(0xEBDCC7), .deckBottom = rgb(0xE0CEB5),
         .deckEdge = rgb(0xC8B394), .trackpadFill = rgb(0xE6D6BF), .trackpadBorder = rgb(0xCAB698),
         .decorationColor = rgb(0xC8B394), .lidTop = rgb(0xECDDC8), .lidBottom = rgb(0xD8C6AB),
         .emblemColor = rgb(0xC0A986), .keyFill = rgb(0x1C1C1E), .keyModifierFill = rgb(0x1C1C1E),
         .keyPressed = rgb(0x3A3A3D), .keyLegend = rgb(0xDCDCDE), .keyLatched = rgb(0xC2A372),
         .speakerColor = rgb(0xB09A7A)});
    return look;
}

// The bezel is light, 0xC9CBCE, and screenBorder is named with a near-black 0x141415. The looks
// above have near-black bezels and leave screenBorder absent, so a look moved from a dark bezel to
// a light one has to consider both fields.
Theme Theme::airWedge() {
    static const Theme look = makeLook(
        sets::macBookAir2010, "air-wedge", "Silver",
        "A wide silver bezel, black keys, a glowing lid",
        {.bezel = rgb(0xC9CBCE), .bezelEdge = rgb(0x9EA1A5), .deckTop = rgb(0xDADCDF), .deckBottom = rgb(0xCED0D3),
         .deckEdge = rgb(0xA9ACB0), .trackpadFill = rgb(0xD4D6D9), .trackpadBorder = rgb(0xAFB1B5),
         .decorationColor = rgb(0xA9ACB0), .lidTop = rgb(0xD3D5D8), .lidBottom = rgb(0xB9BCC0),
         .emblemColor = rgb(0x9EA1A5), .keyFill = rgb(0x1D1D1F), .keyModifierFill = rgb(0x1D1D1F),
         .keyPressed = rgb(0x3B3B3E), .keyLegend = rgb(0xE2E2E4), .keyLatched = rgb(0x6E9BE8),
         .screenBorder = rgb(0x141415)});
    return look;
}

// The bezel is near black again, 0x050505, and screenBorder is absent, while bezelEdge stays as
// light as the metal, 0xBFC1C4. The name "Aluminum" returns in powerBookG4().
Theme Theme::unibody() {
    static const Theme look = makeLook(
        sets::macBookPro2008, "unibody", "Aluminum",
        "Black glass edge to edge, an eject key, a glowing lid",
        {.bezel = rgb(0x050505), .bezelEdge = rgb(0xBFC1C4), .deckTop = rgb(0xD3D5D8), .deckBottom = rgb(0xC7C9CC),
         .deckEdge = rgb(0xA4A7AB), .trackpadFill = rgb(0xCDCFD2), .trackpadBorder = rgb(0xA9ACAF),
         .decorationColor = rgb(0xA4A7AB), .lidTop = rgb(0xD1D3D6), .lidBottom = rgb(0xB6B9BD),
         .emblemColor = rgb(0x9A9DA1), .keyFill = rgb(0x1D1D1F), .keyModifierFill = rgb(0x1D1D1F),
         .keyPressed = rgb(0x3B3B3E), .keyLegend = rgb(0xE0E0E2), .keyLatched = rgb(0x6E9BE8),
         .speakerColor = rgb(0x8B8E92)});
    return look;
}

// With light keys the directions turn round: a press darkens the key, from 0xFDFDFC to 0xE0E0DD,
// and the legend is dark. keyBorder, 0xD8D8D5, is named as well, since the key and its well,
// 0xE5E5E2, are close in tone.
Theme Theme::macbookWhite() {
    static const Theme look = makeLook(
        sets::macBook2006, "macbook-white", "White",
        "Glossy white plastic, a trackpad with a button, a glowing lid",
        {.bezel = rgb(0xF4F4F2), .bezelEdge = rgb(0xCFCFCB), .deckTop = rgb(0xF6F6F4), .deckBottom = rgb(0xEDEDEA),
         .deckEdge = rgb(0xD2D2CE), .trackpadFill = rgb(0xF0F0ED), .trackpadBorder = rgb(0xD0D0CC),
         .decorationColor = rgb(0xD2D2CE), .lidTop = rgb(0xFBFBF9), .lidBottom = rgb(0xE4E4E1),
         .emblemColor = rgb(0xC9C9C5), .keyFill = rgb(0xFDFDFC), .keyModifierFill = rgb(0xFDFDFC),
         .keyPressed = rgb(0xE0E0DD), .keyLegend = rgb(0x58585A), .keyLatched = rgb(0x7FA6DE),
         .keyBorder = rgb(0xD8D8D5), .keyboardWell = rgb(0xE5E5E2), .screenBorder = rgb(0x1C1C1C)});
    return look;
}

// Differs from macbookWhite() in more than colour. LookColours has no lid finish, so that field
// cannot be passed to makeLook() and is set on the result.
Theme Theme::macbookBlack() {
    // The lambda is called on the spot, so the look can be edited while it is still an ordinary
    // local. The static it initializes is const and could not be changed afterwards.
    static const Theme look = [] {
        auto theme = makeLook(
            sets::macBook2006, "macbook-black", "Black",
            "Matte black plastic, a trackpad with a button, a glowing lid",
            {.bezel = rgb(0x1B1B1C), .bezelEdge = rgb(0x2E2E30), .deckTop = rgb(0x252527), .deckBottom = rgb(0x1D1D1F),
             .deckEdge = rgb(0x111112), .trackpadFill = rgb(0x262628), .trackpadBorder = rgb(0x121213),
             .decorationColor = rgb(0x111112), .lidTop = rgb(0x2B2B2D), .lidBottom = rgb(0x18181A),
             .emblemColor = rgb(0x4A4A4D), .keyFill = rgb(0x1F1F21), .keyModifierFill = rgb(0x1F1F21),
             .keyPressed = rgb(0x37373A), .keyLegend = rgb(0xCFCFD1), .keyLatched = rgb(0x6E9BE8),
             .keyBorder = rgb(0x121213), .keyboardWell = rgb(0x161617), .screenBorder = rgb(0x060606)});
        // Has to follow makeLook(), which fills lidFinish from the set. The set itself is passed
        // by const reference and stays as it is, so macbookWhite() keeps its own finish.
        theme.lidFinish = LidFinish::matte;  // the white one of its set is glossy
        return theme;
    }();
    return look;
}

// Modifier keys are a shade darker than letter keys: 0xDCDFE3 against 0xD1D4D8, 11 less in each
// channel. The looks above give both kinds one colour; those below also keep them apart.
Theme Theme::powerBookG4() {
    static const Theme look = makeLook(
        sets::powerBookG4, "powerbook-g4", "Aluminum",
        "Silver keys, speakers beside them, a trackpad with a button",
        {.bezel = rgb(0xC6C9CD), .bezelEdge = rgb(0x9A9DA1), .deckTop = rgb(0xCED1D5), .deckBottom = rgb(0xC1C4C8),
         .deckEdge = rgb(0x9C9FA3), .trackpadFill = rgb(0xC5C8CC), .trackpadBorder = rgb(0x9DA0A4),
         .decorationColor = rgb(0x9C9FA3), .lidTop = rgb(0xD1D4D8), .lidBottom = rgb(0xB4B7BB),
         .emblemColor = rgb(0x9A9DA1), .keyFill = rgb(0xDCDFE3), .keyModifierFill = rgb(0xD1D4D8),
         .keyPressed = rgb(0xB9BCC1), .keyLegend = rgb(0x34363A), .keyLatched = rgb(0x6E9BE8),
         .keyBorder = rgb(0xA9ACB0), .keyboardWell = rgb(0xAEB1B5), .screenBorder = rgb(0x151516),
         .speakerColor = rgb(0x8D9095)});
    return look;
}

// Built on a set of its own, not on the sets::iBook of the clamshells below. Its whites lie close
// together, with keyFill 0xFCFCFB and keyModifierFill 0xF6F6F4 just 6 or 7 steps apart, so small
// edits show.
Theme Theme::iBookSnow() {
    static const Theme look = makeLook(
        sets::iBookG4, "ibook-snow", "Snow",
        "White plastic, white keys, a trackpad with a clear button",
        {.bezel = rgb(0xF3F3F1), .bezelEdge = rgb(0xD0D0CC), .deckTop = rgb(0xF5F5F3), .deckBottom = rgb(0xEBEBE8),
         .deckEdge = rgb(0xD0D0CC), .trackpadFill = rgb(0xEEEEEB), .trackpadBorder = rgb(0xCDCDC9),
         .decorationColor = rgb(0xD0D0CC), .lidTop = rgb(0xFAFAF8), .lidBottom = rgb(0xE3E3E0),
         .emblemColor = rgb(0xBDBDB9), .keyFill = rgb(0xFCFCFB), .keyModifierFill = rgb(0xF6F6F4),
         .keyPressed = rgb(0xDFDFDC), .keyLegend = rgb(0x55565A), .keyLatched = rgb(0x7FA6DE),
         .keyBorder = rgb(0xD6D6D2), .keyboardWell = rgb(0xE4E4E1), .screenBorder = rgb(0x1C1C1C)});
    return look;
}

// One accent, 0xF08A24, fills four fields: bezel, deckEdge, decorationColor and keyLatched. The
// other four looks on sets::iBook repeat this pattern with their own accent, so recolouring one of
// them takes four matching edits.
Theme Theme::tangerine() {
    // emblemColor calls RGBA directly because rgb() fixes the second argument at 1, and here it is
    // 0.85.
    static const Theme look = makeLook(
        sets::iBook, "tangerine", "Tangerine",
        "A translucent clamshell with a big trackpad button",
        {.bezel = rgb(0xF08A24), .bezelEdge = rgb(0xB45F0E), .deckTop = rgb(0xF6F3EE), .deckBottom = rgb(0xE9E3DA),
         .deckEdge = rgb(0xF08A24), .trackpadFill = rgb(0xF29A45), .trackpadBorder = rgb(0xC26A15),
         .decorationColor = rgb(0xF08A24), .lidTop = rgb(0xF7A24F), .lidBottom = rgb(0xD46F12),
         .emblemColor = RGBA(0xFFF4E8, 0.85), .keyFill = rgb(0xFFFDFA), .keyModifierFill = rgb(0xF4EFE7),
         .keyPressed = rgb(0xFAD3AC), .keyLegend = rgb(0x5A3B1C), .keyLatched = rgb(0xF08A24),
         .keyBorder = rgb(0xDCD3C6), .keyboardWell = rgb(0xE2D9CB)});
    return look;
}

// The identifier is "lagoon" though the name shown is "Blueberry". The name can change freely, but
// looks are found by identifier, so changing that needs an entry in legacyAliases() for the old
// one to keep opening.
Theme Theme::lagoon() {
    static const Theme look = makeLook(
        sets::iBook, "lagoon", "Blueberry",
        "A translucent clamshell with a big trackpad button",
        {.bezel = rgb(0x2F86C4), .bezelEdge = rgb(0x1C5F91), .deckTop = rgb(0xF2F4F6), .deckBottom = rgb(0xE1E6EB),
         .deckEdge = rgb(0x2F86C4), .trackpadFill = rgb(0x3C93CF), .trackpadBorder = rgb(0x1F6AA0),
         .decorationColor = rgb(0x2F86C4), .lidTop = rgb(0x4199D3), .lidBottom = rgb(0x1E6CA6),
         .emblemColor = RGBA(0xE8F3FB, 0.85), .keyFill = rgb(0xFAFBFC), .keyModifierFill = rgb(0xEEF2F5),
         .keyPressed = rgb(0xBFDDF1), .keyLegend = rgb(0x2B4256), .keyLatched = rgb(0x2F86C4),
         .keyBorder = rgb(0xC9D2DA), .keyboardWell = rgb(0xD3DCE3)});
    return look;
}

// The trackpad is coloured from the accent and not from the pale deck: its fill, 0x9BCF55, is
// lighter than the accent 0x8DC63F, and its border, 0x6C9C2C, is darker. The other looks on
// sets::iBook are arranged the same way.
Theme Theme::keyLime() {
    static const Theme look = makeLook(
        sets::iBook, "key-lime", "Key Lime",
        "A translucent clamshell with a big trackpad button",
        {.bezel = rgb(0x8DC63F), .bezelEdge = rgb(0x5E8E22), .deckTop = rgb(0xF4F6F0), .deckBottom = rgb(0xE5EADC),
         .deckEdge = rgb(0x8DC63F), .trackpadFill = rgb(0x9BCF55), .trackpadBorder = rgb(0x6C9C2C),
         .decorationColor = rgb(0x8DC63F), .lidTop = rgb(0xA6D663), .lidBottom = rgb(0x6EA42C),
         .emblemColor = RGBA(0xF3FAE8, 0.85), .keyFill = rgb(0xFCFDFA), .keyModifierFill = rgb(0xF0F4E9),
         .keyPressed = rgb(0xD9EDB8), .keyLegend = rgb(0x3E5222), .keyLatched = rgb(0x8DC63F),
         .keyBorder = rgb(0xD0D8C3), .keyboardWell = rgb(0xDCE3D0)});
    return look;
}

// A pressed key turns towards the accent instead of plain grey: from 0xFAFAFC to 0xC8CCEA red
// falls by 50 and green by 46, but blue by 18.
Theme Theme::indigo() {
    static const Theme look = makeLook(
        sets::iBook, "indigo", "Indigo",
        "A translucent clamshell with a big trackpad button",
        {.bezel = rgb(0x45509E), .bezelEdge = rgb(0x2C3470), .deckTop = rgb(0xF1F2F6), .deckBottom = rgb(0xE0E2EB),
         .deckEdge = rgb(0x45509E), .trackpadFill = rgb(0x5560AE), .trackpadBorder = rgb(0x323A7E),
         .decorationColor = rgb(0x45509E), .lidTop = rgb(0x5966B4), .lidBottom = rgb(0x323C82),
         .emblemColor = RGBA(0xE9EBF8, 0.85), .keyFill = rgb(0xFAFAFC), .keyModifierFill = rgb(0xEEEFF5),
         .keyPressed = rgb(0xC8CCEA), .keyLegend = rgb(0x2E3256), .keyLatched = rgb(0x45509E),
         .keyBorder = rgb(0xCACDDB), .keyboardWell = rgb(0xD5D8E3)});
    return look;
}

// The identifier must differ from the "graphite" of the notched look: Theme::named() returns the
// first match, so of two looks with one identifier the later could not be reached. The emblem's
// second argument is 0.8 here, against 0.85 in the other clamshells.
Theme Theme::graphiteClamshell() {
    static const Theme look = makeLook(
        sets::iBook, "graphite-clamshell", "Graphite",
        "A translucent clamshell with a big trackpad button",
        {.bezel = rgb(0x5B5E63), .bezelEdge = rgb(0x3B3D41), .deckTop = rgb(0xF1F1F2), .deckBottom = rgb(0xE1E2E4),
         .deckEdge = rgb(0x5B5E63), .trackpadFill = rgb(0x6A6D72), .trackpadBorder = rgb(0x45484C),
         .decorationColor = rgb(0x5B5E63), .lidTop = rgb(0x6F7277), .lidBottom = rgb(0x45474B),
         .emblemColor = RGBA(0xEDEEF0, 0.8), .keyFill = rgb(0xFAFAFB), .keyModifierFill = rgb(0xEEEEF0),
         .keyPressed = rgb(0xD0D2D6), .keyLegend = rgb(0x3A3C40), .keyLatched = rgb(0x5B5E63),
         .keyBorder = rgb(0xCDCED2), .keyboardWell = rgb(0xD6D7DA)});
    return look;
}

// The keys are a mid brown, not black, so the legend is light, 0xF4E7D4, and a press darkens the
// key, from 0x7D5C3B to 0x5A4129, which widens the contrast with the legend.
Theme Theme::powerBookG3() {
    static const Theme look = makeLook(
        sets::powerBookG3, "powerbook-g3", "Black",
        "Curved black plastic and a translucent bronze keyboard",
        {.bezel = rgb(0x1B1B1C), .bezelEdge = rgb(0x323234), .deckTop = rgb(0x252527), .deckBottom = rgb(0x1C1C1E),
         .deckEdge = rgb(0x0F0F10), .trackpadFill = rgb(0x2A2A2C), .trackpadBorder = rgb(0x141415),
         .decorationColor = rgb(0x0F0F10), .lidTop = rgb(0x29292B), .lidBottom = rgb(0x161617),
         .emblemColor = rgb(0xE8E8E8), .keyFill = rgb(0x7D5C3B), .keyModifierFill = rgb(0x705235),
         .keyPressed = rgb(0x5A4129), .keyLegend = rgb(0xF4E7D4), .keyLatched = rgb(0xC8964E),
         .keyBorder = rgb(0x4A3624), .keyboardWell = rgb(0x121213), .screenBorder = rgb(0x050505)});
    return look;
}

// The old identifier "mac-portable" leads here: legacyAliases() maps it to "powerbook-100", and
// Theme::named() then searches for that text. An alias is followed for one step, so if this
// identifier changes, the alias's target has to change too.
Theme Theme::powerBook100() {
    // These dark keys darken when pressed, from 0x323336 to 0x222325, where the near-black keys
    // further up lighten. This is also the one look in this file that names keySide.
    static const Theme look = makeLook(
        sets::powerBook1991, "powerbook-100", "Dark Gray",
        "Sculpted keys and a trackball in the palm rest",
        {.bezel = rgb(0x3F4043), .bezelEdge = rgb(0x2A2B2D), .deckTop = rgb(0x4A4B4E), .deckBottom = rgb(0x3F4043),
         .deckEdge = rgb(0x2A2B2D), .trackpadFill = rgb(0x2A2B2E), .trackpadBorder = rgb(0x18191A),
         .decorationColor = rgb(0x2A2B2D), .lidTop = rgb(0x4A4B4E), .lidBottom = rgb(0x36373A),
         .emblemColor = rgb(0x75767A), .keyFill = rgb(0x323336), .keyModifierFill = rgb(0x2B2C2F),
         .keyPressed = rgb(0x222325), .keyLegend = rgb(0xCDCED0), .keyLatched = rgb(0x8FA8C8),
         .keyBorder = rgb(0x1E1F21), .keyboardWell = rgb(0x2C2D30), .screenBorder = rgb(0x1A1B1C),
         .keySide = rgb(0x1B1C1E)});
    return look;
}

}  // namespace vel
