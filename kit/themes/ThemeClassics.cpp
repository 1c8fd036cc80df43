/*
 * Defines each look as a function that combines a style set from sets:: with its own identifier,
 * texts and colours through makeLook. The result sits in a function-local static, so the first
 * call builds it and later calls just copy it. Measures, family, years and switches come from the
 * style set: editing a set changes every look that uses it, while editing colours here touches one
 * look. The tagline is also the text localizedTagline() passes to VelText::translate, so rewording
 * it changes what is looked up.
 */
#include "kit/themes/ThemeStyleSets.hpp"

// The desktop computers of the catalogue, from 2002 back to 1982: the screen
// stands apart from the keyboard, often with a mouse beside it.

namespace vel {

using namespace theme_catalogue;

// The identifier tells this look from eMac(), since both are named "White". The deck, trackpad,
// key and mouse colours equal those of eMac() but are written out in both places, so a change to
// the common keyboard has to be made twice.
Theme Theme::iMacG4() {
    // C++20 wants designated initialisers in the order LookColours declares its members, which is
    // not the order of the fields in Theme. A colour left out takes whatever default LookColours
    // gives it.
    static const Theme look = makeLook(
        sets::iMacG4, "imac-g4", "White",
        "A flat screen in a clear rim, the white Pro Keyboard and Pro Mouse",
        {.bezel = rgb(0xF4F4F2), .bezelEdge = rgb(0xC9CED2), .deckTop = rgb(0xF1F3F4), .deckBottom = rgb(0xE5E8EA),
         .deckEdge = rgb(0xC9CED2), .trackpadFill = rgb(0xE9ECEE), .trackpadBorder = rgb(0xCDD2D6),
         .decorationColor = rgb(0xC9CED2), .lidTop = rgb(0xFAFAF9), .lidBottom = rgb(0xE2E3E2),
         .emblemColor = rgb(0xA9ADB1), .keyFill = rgb(0xFCFCFC), .keyModifierFill = rgb(0xF6F6F6),
         .keyPressed = rgb(0xDCDFE2), .keyLegend = rgb(0x55585C), .keyLatched = rgb(0x7FA6DE),
         .keyBorder = rgb(0xD3D7DA), .screenBorder = rgb(0x151515), .bezelRim = rgb(0xDCE4EA),
         .mouseColor = rgb(0xF6F7F8)});
    return look;
}

// In colours this differs from iMacG4() only in the bezel, lid, emblem and screen border, and in
// naming no bezelRim.
Theme Theme::eMac() {
    static const Theme look = makeLook(
        sets::eMac, "emac", "White",
        "A white CRT with its disc slot, the Pro Keyboard and Pro Mouse",
        {.bezel = rgb(0xF2F2F0), .bezelEdge = rgb(0xCFCFCB), .deckTop = rgb(0xF1F3F4), .deckBottom = rgb(0xE5E8EA),
         .deckEdge = rgb(0xC9CED2), .trackpadFill = rgb(0xE9ECEE), .trackpadBorder = rgb(0xCDD2D6),
         .decorationColor = rgb(0xC9CED2), .lidTop = rgb(0xF8F8F6), .lidBottom = rgb(0xE0E0DD),
         .emblemColor = rgb(0xA9A9A5), .keyFill = rgb(0xFCFCFC), .keyModifierFill = rgb(0xF6F6F6),
         .keyPressed = rgb(0xDCDFE2), .keyLegend = rgb(0x55585C), .keyLatched = rgb(0x7FA6DE),
         .keyBorder = rgb(0xD3D7DA), .screenBorder = rgb(0x0C0C0C), .mouseColor = rgb(0xF6F7F8)});
    return look;
}

// A pressed key gets lighter here, its red byte going from 0x1F to 0x3A, while the equally dark
// keys of next() get darker. Plain and modifier keys share one fill, and keyBorder is left to its
// default. The bezel is dark although the lid is pale, so the two are tuned separately.
Theme Theme::cube() {
    static const Theme look = makeLook(
        sets::powerMacG4Cube, "g4-cube", "Graphite",
        "A Studio Display in clear acrylic, graphite keys, a clear Pro Mouse",
        {.bezel = rgb(0x2C2E31), .bezelEdge = rgb(0x55585C), .deckTop = rgb(0x4B4E53), .deckBottom = rgb(0x3F4247),
         .deckEdge = rgb(0x2A2C30), .trackpadFill = rgb(0x45484D), .trackpadBorder = rgb(0x2E3034),
         .decorationColor = rgb(0x2A2C30), .lidTop = rgb(0xDDE3E7), .lidBottom = rgb(0xB6BFC6),
         .emblemColor = rgb(0x7A8288), .keyFill = rgb(0x1F2022), .keyModifierFill = rgb(0x1F2022),
         .keyPressed = rgb(0x3A3B3E), .keyLegend = rgb(0xD8D8DA), .keyLatched = rgb(0x6E9BE8),
         .screenBorder = rgb(0x0A0A0A), .bezelRim = rgb(0xD5DCE1), .mouseColor = rgb(0x5A5E64)});
    return look;
}

// One tint, 0x1E9DA8, serves seven colours: deck edge, trackpad border, decoration, latched key,
// speakers, rim and mouse. The speakers take it through the RGBA constructor to carry an alpha of
// 0.8: 0x1E is 30, 30 / 255 gives r of about 0.118, and a is 0.8 as passed. Recolouring the look
// means changing all seven, along with the deck, trackpad and lid shades.
Theme Theme::bondiBlue() {
    static const Theme look = makeLook(
        sets::iMacG3, "bondi-blue", "Bondi Blue",
        "A translucent CRT with speakers below, pale keys, and the round puck mouse",
        {.bezel = rgb(0xDDE3E6), .bezelEdge = rgb(0xB7C3C8), .deckTop = rgb(0x9AD3D7), .deckBottom = rgb(0x7CC5CB),
         .deckEdge = rgb(0x1E9DA8), .trackpadFill = rgb(0xC9E7E9), .trackpadBorder = rgb(0x1E9DA8),
         .decorationColor = rgb(0x1E9DA8), .lidTop = rgb(0x36B4BE), .lidBottom = rgb(0x167F88),
         .emblemColor = RGBA(0xF4FAFB, 0.85), .keyFill = rgb(0xEFF3F4), .keyModifierFill = rgb(0xE3EAEC),
         .keyPressed = rgb(0xC6D6DA), .keyLegend = rgb(0x2D3B3E), .keyLatched = rgb(0x1E9DA8),
         .keyBorder = rgb(0xC3D1D4), .screenBorder = rgb(0x0C0C0C), .speakerColor = RGBA(0x1E9DA8, 0.8),
         .bezelRim = rgb(0x1E9DA8), .mouseColor = rgb(0x1E9DA8)});
    return look;
}

// The style set and the bezel, key, legend, emblem and screen border colours are the same as in
// the other looks on sets::iMacG3. The tint 0xD9415C and the shades of the deck, trackpad fill and
// lid are its own. The taglines are identical too, so a single translation can serve the four
// looks; rewording one would part it from the rest.
Theme Theme::strawberry() {
    static const Theme look = makeLook(
        sets::iMacG3, "strawberry", "Strawberry",
        "A translucent CRT with speakers below, pale keys, and the round puck mouse",
        {.bezel = rgb(0xDDE3E6), .bezelEdge = rgb(0xB7C3C8), .deckTop = rgb(0xF3BAC5), .deckBottom = rgb(0xEDA2B1),
         .deckEdge = rgb(0xD9415C), .trackpadFill = rgb(0xF8D6DD), .trackpadBorder = rgb(0xD9415C),
         .decorationColor = rgb(0xD9415C), .lidTop = rgb(0xE6627B), .lidBottom = rgb(0xB52C47),
         .emblemColor = RGBA(0xF4FAFB, 0.85), .keyFill = rgb(0xEFF3F4), .keyModifierFill = rgb(0xE3EAEC),
         .keyPressed = rgb(0xC6D6DA), .keyLegend = rgb(0x2D3B3E), .keyLatched = rgb(0xD9415C),
         .keyBorder = rgb(0xC3D1D4), .screenBorder = rgb(0x0C0C0C), .speakerColor = RGBA(0xD9415C, 0.8),
         .bezelRim = rgb(0xD9415C), .mouseColor = rgb(0xD9415C)});
    return look;
}

// The darkest tint of the looks on sets::iMacG3: RGBA::luminance() gives about 0.31 for 0x6B3FA0,
// against about 0.65 for the tint of lime(). It fills the same seven places as in bondiBlue().
Theme Theme::grape() {
    static const Theme look = makeLook(
        sets::iMacG3, "grape", "Grape",
        "A translucent CRT with speakers below, pale keys, and the round puck mouse",
        {.bezel = rgb(0xDDE3E6), .bezelEdge = rgb(0xB7C3C8), .deckTop = rgb(0xC9B8E2), .deckBottom = rgb(0xB8A2D8),
         .deckEdge = rgb(0x6B3FA0), .trackpadFill = rgb(0xDFD3EF), .trackpadBorder = rgb(0x6B3FA0),
         .decorationColor = rgb(0x6B3FA0), .lidTop = rgb(0x835BB9), .lidBottom = rgb(0x55308A),
         .emblemColor = RGBA(0xF4FAFB, 0.85), .keyFill = rgb(0xEFF3F4), .keyModifierFill = rgb(0xE3EAEC),
         .keyPressed = rgb(0xC6D6DA), .keyLegend = rgb(0x2D3B3E), .keyLatched = rgb(0x6B3FA0),
         .keyBorder = rgb(0xC3D1D4), .screenBorder = rgb(0x0C0C0C), .speakerColor = RGBA(0x6B3FA0, 0.8),
         .bezelRim = rgb(0x6B3FA0), .mouseColor = rgb(0x6B3FA0)});
    return look;
}

// Family, years and collection come from sets::iMacG3, so groups() lists this look together with
// bondiBlue(), strawberry() and grape(); within that group the name and identifier tell them
// apart.
Theme Theme::lime() {
    static const Theme look = makeLook(
        sets::iMacG3, "lime", "Lime",
        "A translucent CRT with speakers below, pale keys, and the round puck mouse",
        {.bezel = rgb(0xDDE3E6), .bezelEdge = rgb(0xB7C3C8), .deckTop = rgb(0xC8E9B2), .deckBottom = rgb(0xB5E09A),
         .deckEdge = rgb(0x6FBF3A), .trackpadFill = rgb(0xDEF1D0), .trackpadBorder = rgb(0x6FBF3A),
         .decorationColor = rgb(0x6FBF3A), .lidTop = rgb(0x88CE56), .lidBottom = rgb(0x57A229),
         .emblemColor = RGBA(0xF4FAFB, 0.85), .keyFill = rgb(0xEFF3F4), .keyModifierFill = rgb(0xE3EAEC),
         .keyPressed = rgb(0xC6D6DA), .keyLegend = rgb(0x2D3B3E), .keyLatched = rgb(0x6FBF3A),
         .keyBorder = rgb(0xC3D1D4), .screenBorder = rgb(0x0C0C0C), .speakerColor = RGBA(0x6FBF3A, 0.8),
         .bezelRim = rgb(0x6FBF3A), .mouseColor = rgb(0x6FBF3A)});
    return look;
}

// decorationColor is a brown of its own here, while in the other looks of this file it repeats
// deckEdge, so the two must not be merged into one value. No mouseColor is named, in line with a
// tagline that has a trackpad in the keyboard. As in cube(), a pressed key gets lighter.
Theme Theme::twentiethAnniversary() {
    static const Theme look = makeLook(
        sets::twentiethAnniversaryMac, "tam", "Bronze Green",
        "A flat screen with speakers below, leather palm rests, a trackpad in the keyboard",
        {.bezel = rgb(0x3A3D39), .bezelEdge = rgb(0x5C605A), .deckTop = rgb(0x4A4D48), .deckBottom = rgb(0x3E413C),
         .deckEdge = rgb(0x2A2C28), .trackpadFill = rgb(0x353833), .trackpadBorder = rgb(0x252723),
         .decorationColor = rgb(0x6E4B33), .lidTop = rgb(0x4C4F4A), .lidBottom = rgb(0x343732),
         .emblemColor = rgb(0x8C8F88), .keyFill = rgb(0x2C2E2B), .keyModifierFill = rgb(0x2C2E2B),
         .keyPressed = rgb(0x454842), .keyLegend = rgb(0xDAD8D0), .keyLatched = rgb(0xB49A62),
         .screenBorder = rgb(0x0A0A0A), .speakerColor = rgb(0x262824)});
    return look;
}

// Near-black tones sit close together, so small steps separate the parts: keys at 0x2B2B2D,
// modifiers at 0x262628, pressed keys at 0x18181A. The key outline and the key side share
// 0x111112, and the mouse repeats the key fill.
Theme Theme::next() {
    static const Theme look = makeLook(
        sets::nextComputer, "next", "Black",
        "A black monochrome-era CRT, black keys, a two-button mouse",
        {.bezel = rgb(0x1A1A1B), .bezelEdge = rgb(0x323234), .deckTop = rgb(0x232324), .deckBottom = rgb(0x1B1B1C),
         .deckEdge = rgb(0x0E0E0F), .trackpadFill = rgb(0x202021), .trackpadBorder = rgb(0x0E0E0F),
         .decorationColor = rgb(0x0E0E0F), .lidTop = rgb(0x262628), .lidBottom = rgb(0x141415),
         .emblemColor = rgb(0x5A5A5D), .keyFill = rgb(0x2B2B2D), .keyModifierFill = rgb(0x262628),
         .keyPressed = rgb(0x18181A), .keyLegend = rgb(0xD2D2D4), .keyLatched = rgb(0x8E9AA8),
         .keyBorder = rgb(0x111112), .screenBorder = rgb(0x050505), .keySide = rgb(0x111112),
         .mouseColor = rgb(0x2B2B2D)});
    return look;
}

// Function keys get a gray of their own, darker than both the letter keys and the modifiers; only
// this look and commodore64() name functionKeyFill. The value 0xBDB6A3 is used for the bezel edge,
// deck edge, decoration and key outline, so these four change together.
Theme Theme::amiga500() {
    static const Theme look = makeLook(
        sets::amiga500, "amiga-500", "Off-White",
        "A CRT monitor, off-white keys with gray function keys, a two-button mouse",
        {.bezel = rgb(0xE6E0D0), .bezelEdge = rgb(0xBDB6A3), .deckTop = rgb(0xEAE4D4), .deckBottom = rgb(0xDDD6C4),
         .deckEdge = rgb(0xBDB6A3), .trackpadFill = rgb(0xDCD5C3), .trackpadBorder = rgb(0xB9B29F),
         .decorationColor = rgb(0xBDB6A3), .lidTop = rgb(0xEBE5D6), .lidBottom = rgb(0xD3CCB9),
         .emblemColor = rgb(0x9C9686), .keyFill = rgb(0xF0EBDD), .keyModifierFill = rgb(0xDAD4C3),
         .keyPressed = rgb(0xC8C1AE), .keyLegend = rgb(0x3C3A36), .keyLatched = rgb(0xD9822B),
         .keyBorder = rgb(0xBDB6A3), .screenBorder = rgb(0x0A0A0A), .keySide = rgb(0xB7B09D),
         .functionKeyFill = rgb(0x9D9B95), .mouseColor = rgb(0xEDE8DA)});
    return look;
}

// keySide colours the flank of a raised key, so it matters only when the style set gives a
// keyDepth above 0, as a depth of 0 draws flat keys. The mouse repeats the key fill 0xE5DECD. The
// name "Beige" is also used by lisa() and appleIIe(), so it cannot identify a look.
Theme Theme::macintosh() {
    static const Theme look = makeLook(
        sets::macintosh1984, "macintosh", "Beige",
        "A small CRT with the floppy slot below, sculpted beige keys, the one-button mouse",
        {.bezel = rgb(0xDAD3C0), .bezelEdge = rgb(0xB4AC96), .deckTop = rgb(0xDED7C4), .deckBottom = rgb(0xD0C8B3),
         .deckEdge = rgb(0xB4AC96), .trackpadFill = rgb(0xCFC7B1), .trackpadBorder = rgb(0xADA48E),
         .decorationColor = rgb(0xB4AC96), .lidTop = rgb(0xDDD6C3), .lidBottom = rgb(0xC6BEA8),
         .emblemColor = rgb(0xA39A84), .keyFill = rgb(0xE5DECD), .keyModifierFill = rgb(0xD3CAB5),
         .keyPressed = rgb(0xC4BBA4), .keyLegend = rgb(0x4A443A), .keyLatched = rgb(0x8B7F66),
         .keyBorder = rgb(0xA9A08A), .screenBorder = rgb(0x0A0A0A), .keySide = rgb(0xB1A88F),
         .mouseColor = rgb(0xE5DECD)});
    return look;
}

// The deck and the lid start from the same 0xF0EEE8. The bezel edge, deck edge, decoration and key
// outline share 0xC9C6BC, and keySide is slightly darker at 0xC6C2B7, which sets the flank of a
// key apart from its outline.
Theme Theme::appleIIc() {
    static const Theme look = makeLook(
        sets::appleIIc, "apple-iic", "Snow White",
        "An off-white monitor and keyboard, sculpted keys, a one-button mouse",
        {.bezel = rgb(0xEDEBE4), .bezelEdge = rgb(0xC9C6BC), .deckTop = rgb(0xF0EEE8), .deckBottom = rgb(0xE4E1D9),
         .deckEdge = rgb(0xC9C6BC), .trackpadFill = rgb(0xE2DFD6), .trackpadBorder = rgb(0xC4C1B6),
         .decorationColor = rgb(0xC9C6BC), .lidTop = rgb(0xF0EEE8), .lidBottom = rgb(0xDCD9D0),
         .emblemColor = rgb(0xAAA79D), .keyFill = rgb(0xF5F3ED), .keyModifierFill = rgb(0xE6E3DA),
         .keyPressed = rgb(0xD3CFC4), .keyLegend = rgb(0x4B4A46), .keyLatched = rgb(0x8D8A80),
         .keyBorder = rgb(0xC9C6BC), .screenBorder = rgb(0x0A0A0A), .keySide = rgb(0xC6C2B7),
         .mouseColor = rgb(0xF3F1EB)});
    return look;
}

// The bezel equals the top of the lid, 0xE6E0D2, and the key outline equals the trackpad border,
// 0xB3AC99. The mouse has a beige of its own, slightly darker than the keys, unlike in
// macintosh(), where both are one value.
Theme Theme::lisa() {
    static const Theme look = makeLook(
        sets::lisa, "lisa", "Beige",
        "An off-white CRT with its floppy drive, sculpted keys, the first one-button mouse",
        {.bezel = rgb(0xE6E0D2), .bezelEdge = rgb(0xBEB7A6), .deckTop = rgb(0xE4DECF), .deckBottom = rgb(0xD7D0BF),
         .deckEdge = rgb(0xBEB7A6), .trackpadFill = rgb(0xD5CEBC), .trackpadBorder = rgb(0xB3AC99),
         .decorationColor = rgb(0xBEB7A6), .lidTop = rgb(0xE6E0D2), .lidBottom = rgb(0xCEC7B5),
         .emblemColor = rgb(0xA7A08D), .keyFill = rgb(0xEDE8DB), .keyModifierFill = rgb(0xD6CFBE),
         .keyPressed = rgb(0xC6BEAB), .keyLegend = rgb(0x45413A), .keyLatched = rgb(0x8B7F66),
         .keyBorder = rgb(0xB3AC99), .screenBorder = rgb(0x0A0A0A), .keySide = rgb(0xB7B09D),
         .mouseColor = rgb(0xE8E2D4)});
    return look;
}

// Dark keys on a beige deck need a light legend, 0xEFE8D8, the reverse of the other beige looks
// here. The key outline and the pressed fill are both 0x2F2922, so a pressed key blends into its
// outline. The mouse follows the top of the lid, not the keys.
Theme Theme::appleIIe() {
    static const Theme look = makeLook(
        sets::appleIIe, "apple-iie", "Beige",
        "A beige case with dark sculpted keys, a CRT monitor, a one-button mouse",
        {.bezel = rgb(0xCFC5AE), .bezelEdge = rgb(0xA69C86), .deckTop = rgb(0xD7CDB5), .deckBottom = rgb(0xC9BEA4),
         .deckEdge = rgb(0xA69C86), .trackpadFill = rgb(0xBFB49A), .trackpadBorder = rgb(0xA0957E),
         .decorationColor = rgb(0xA69C86), .lidTop = rgb(0xD8CEB7), .lidBottom = rgb(0xC1B69C),
         .emblemColor = rgb(0x8F846D), .keyFill = rgb(0x4F453A), .keyModifierFill = rgb(0x453C32),
         .keyPressed = rgb(0x2F2922), .keyLegend = rgb(0xEFE8D8), .keyLatched = rgb(0xB08A4E),
         .keyBorder = rgb(0x2F2922), .screenBorder = rgb(0x0A0A0A), .keySide = rgb(0x2A241D),
         .mouseColor = rgb(0xD8CEB7)});
    return look;
}

// Plain and modifier keys share the brown 0x4B3D31, so functionKeyFill is what sets a row apart;
// it is lighter than the other keys here, where in amiga500() it is darker. Pressing a key darkens
// it to 0x33291F.
Theme Theme::commodore64() {
    static const Theme look = makeLook(
        sets::commodore64, "c64", "Breadbin",
        "Brown sculpted keys with beige function keys, a CRT monitor, a two-button mouse",
        {.bezel = rgb(0xB9A98D), .bezelEdge = rgb(0x8E7F66), .deckTop = rgb(0xB7A78A), .deckBottom = rgb(0xA99879),
         .deckEdge = rgb(0x7E6F57), .trackpadFill = rgb(0xA49374), .trackpadBorder = rgb(0x857559),
         .decorationColor = rgb(0x7E6F57), .lidTop = rgb(0xBAAA8E), .lidBottom = rgb(0x9F8F72),
         .emblemColor = rgb(0x6E5F4B), .keyFill = rgb(0x4B3D31), .keyModifierFill = rgb(0x4B3D31),
         .keyPressed = rgb(0x33291F), .keyLegend = rgb(0xEDE3CF), .keyLatched = rgb(0xC9A15A),
         .keyBorder = rgb(0x2E251C), .screenBorder = rgb(0x0A0A0A), .keySide = rgb(0x2B221A),
         .functionKeyFill = rgb(0xCBBD9F), .mouseColor = rgb(0xC9BB9C)});
    return look;
}

// The rainbow stripe of the tagline is not among these colours: makeLook takes the decoration from
// the style set, and decorationColor here is just the gray of the deck edge. The emblem repeats
// the key fill 0x707175. Neither keyBorder nor mouseColor is named, so both keep the defaults of
// LookColours.
Theme Theme::zxSpectrum() {
    static const Theme look = makeLook(
        sets::zxSpectrum, "zx-spectrum", "Rubber Keys",
        "Black with gray rubber keys and the rainbow stripe, on a CRT TV",
        {.bezel = rgb(0x2B2B2D), .bezelEdge = rgb(0x444447), .deckTop = rgb(0x1F1F21), .deckBottom = rgb(0x171719),
         .deckEdge = rgb(0x3A3A3D), .trackpadFill = rgb(0x252527), .trackpadBorder = rgb(0x3A3A3D),
         .decorationColor = rgb(0x3A3A3D), .lidTop = rgb(0x262628), .lidBottom = rgb(0x131314),
         .emblemColor = rgb(0x707175), .keyFill = rgb(0x707175), .keyModifierFill = rgb(0x67686C),
         .keyPressed = rgb(0x55565A), .keyLegend = rgb(0xF4F4F4), .keyLatched = rgb(0xD9822B),
         .screenBorder = rgb(0x050505), .keySide = rgb(0x4A4B4F)});
    return look;
}

}  // namespace vel
