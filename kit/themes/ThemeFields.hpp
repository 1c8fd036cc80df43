/*
 * Pairs each stored key with a pointer to the Theme member it stands for, so code can treat a look
 * as a sequence of typed fields. The list is a compile-time tuple, because the members differ in
 * type, and two walkers unpack it and hand its entries to a caller's visitor in list order. One
 * walker can stop early, which suits work that may fail or find a difference; the other runs to
 * the end. Neither touches a Theme: the visitor brings its own and applies field.member to it.
 */
#pragma once

// The one list of a look's fields, in declaration order. Writing, reading,
// equality and hashing all walk it, so a field added here is added to all
// four, and the order of the stored form cannot drift from the type's.

#include "kit/themes/Theme.hpp"

#include <string_view>
#include <tuple>

namespace vel::theme_fields {

// T is the exact member type, so a visitor can choose its handling at compile time: Field<double>
// and Field<std::optional<RGBA>> are different types.
template <typename T>
struct Field {
    // A view does not own its text; the entries below use string literals, which live as long as
    // the program.
    std::string_view key;
    T Theme::*member;
};

// The tuple's type is deduced from the entries. A T that differs from the member's type does not
// compile, but two RGBA entries with their members crossed would, so check key against member by
// eye.
inline constexpr std::tuple fields{
    Field<std::string>{"id", &Theme::id},
    Field<std::string>{"name", &Theme::name},
    Field<std::string>{"tagline", &Theme::tagline},
    Field<RGBA>{"bezel", &Theme::bezel},
    Field<RGBA>{"bezelEdge", &Theme::bezelEdge},
    Field<double>{"bezelThickness", &Theme::bezelThickness},
    Field<double>{"screenCornerRadius", &Theme::screenCornerRadius},
    Field<RGBA>{"deckTop", &Theme::deckTop},
    Field<RGBA>{"deckBottom", &Theme::deckBottom},
    Field<RGBA>{"deckEdge", &Theme::deckEdge},
    Field<RGBA>{"keyFill", &Theme::keyFill},
    Field<RGBA>{"keyModifierFill", &Theme::keyModifierFill},
    Field<RGBA>{"keyPressed", &Theme::keyPressed},
    Field<RGBA>{"keyLegend", &Theme::keyLegend},
    Field<RGBA>{"keyLatched", &Theme::keyLatched},
    Field<std::optional<RGBA>>{"keyBorder", &Theme::keyBorder},
    Field<double>{"keyCornerRadius", &Theme::keyCornerRadius},
    Field<bool>{"keyShadow", &Theme::keyShadow},
    Field<Theme::LegendFont>{"legendFont", &Theme::legendFont},
    Field<RGBA>{"trackpadFill", &Theme::trackpadFill},
    Field<RGBA>{"trackpadBorder", &Theme::trackpadBorder},
    Field<Theme::TrackpadShape>{"trackpadShape", &Theme::trackpadShape},
    Field<Theme::Decoration>{"decoration", &Theme::decoration},
    Field<RGBA>{"decorationColor", &Theme::decorationColor},
    Field<RGBA>{"lidTop", &Theme::lidTop},
    Field<RGBA>{"lidBottom", &Theme::lidBottom},
    Field<Theme::Emblem>{"emblem", &Theme::emblem},
    Field<RGBA>{"emblemColor", &Theme::emblemColor},
    Field<Theme::ClickStyle>{"clickStyle", &Theme::clickStyle},
    Field<std::optional<RGBA>>{"keyboardWell", &Theme::keyboardWell},
    Field<bool>{"symbolLegends", &Theme::symbolLegends},
    Field<std::optional<std::string>>{"lockKeySymbol", &Theme::lockKeySymbol},
    Field<std::string>{"family", &Theme::family},
    Field<std::string>{"years", &Theme::years},
    Field<Theme::Collection>{"collection", &Theme::collection},
    Field<Theme::Camera>{"camera", &Theme::camera},
    Field<std::optional<RGBA>>{"screenBorder", &Theme::screenBorder},
    Field<Theme::Speakers>{"speakers", &Theme::speakers},
    Field<std::optional<RGBA>>{"speakerColor", &Theme::speakerColor},
    Field<double>{"keyGap", &Theme::keyGap},
    Field<double>{"keyDepth", &Theme::keyDepth},
    Field<std::optional<RGBA>>{"keySide", &Theme::keySide},
    Field<double>{"trackpadScale", &Theme::trackpadScale},
    Field<bool>{"trackpadButton", &Theme::trackpadButton},
    Field<LidFinish>{"lidFinish", &Theme::lidFinish},
    Field<bool>{"lidGlow", &Theme::lidGlow},
    Field<bool>{"crt", &Theme::crt},
    Field<std::optional<RGBA>>{"bezelRim", &Theme::bezelRim},
    Field<Theme::Chin>{"chin", &Theme::chin},
    Field<double>{"chinMinimum", &Theme::chinMinimum},
    Field<std::optional<RGBA>>{"functionKeyFill", &Theme::functionKeyFill},
    Field<Theme::Mouse>{"mouse", &Theme::mouse},
    Field<std::optional<RGBA>>{"mouseColor", &Theme::mouseColor},
    Field<Theme::EmblemStyle>{"emblemStyle", &Theme::emblemStyle},
    Field<Theme::LidBack>{"lidBack", &Theme::lidBack},
    Field<bool>{"sleepLight", &Theme::sleepLight},
};

// Counts the entries of this list, not the members of Theme, so the number has to move with the
// list.
static_assert(std::tuple_size_v<decltype(fields)> == 56, "a look has 56 fields");

// Calls visit(field) for each field in order; stops at the first false.
template <typename Visit>
constexpr bool allFields(Visit&& visit) {
    // The fold runs left to right: if visit returns false for "name", then "tagline" and the rest
    // are not visited. With no false the result is true.
    return std::apply([&](const auto&... field) { return (visit(field) && ...); }, fields);
}

// visit must accept each Field<T> in the list, as a generic lambda does; what it returns is
// discarded.
template <typename Visit>
constexpr void forEachField(Visit&& visit) {
    std::apply([&](const auto&... field) { (visit(field), ...); }, fields);
}

}  // namespace vel::theme_fields
