/*
 * Builds display texts from a look's name, family and years, and compares, hashes, writes and
 * reads looks by walking one shared field list. A member missing from that list would be ignored
 * by equality, hashing and the stored form alike. Reading picks strict::optional or
 * strict::required by the member's type, so the type alone decides whether a key may be absent.
 */
#include "kit/themes/Theme.hpp"

#include "kit/base/VelText.hpp"
#include "kit/themes/HashCombiner.hpp"
#include "kit/themes/StrictReading.hpp"
#include "kit/themes/ThemeFields.hpp"

namespace vel {
namespace {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

}  // namespace

std::string Theme::fullName() const {
    // Without a family the years are dropped too, even when set.
    if (family.empty()) return name;
    std::string out = family + " " + name;
    if (!years.empty()) out += " (" + years + ")";
    return out;
}

std::string Theme::localizedTagline() const { return VelText::translate(tagline); }

std::string Theme::localizedYears() const {
    static constexpr std::string_view today = "today";
    if (years.find(today) == std::string::npos) return years;
    const std::string translated = VelText::translate(std::string(today));
    std::string out;
    std::size_t from = 0;
    // The search resumes after the match in the source text, so translated text is never scanned
    // again: for "2020-today", at is 5, from becomes 10, and the tail is empty.
    for (auto at = years.find(today); at != std::string::npos; at = years.find(today, from)) {
        out.append(years, from, at - from);
        out += translated;
        from = at + today.size();
    }
    out.append(years, from);
    return out;
}

bool Theme::operator==(const Theme& other) const {
    return theme_fields::allFields([&](const auto& field) { return this->*field.member == other.*field.member; });
}

std::size_t Theme::hash() const {
    HashCombiner hasher;
    theme_fields::forEachField([&](const auto& field) { hasher.add(this->*field.member); });
    return hasher.value();
}

Json Theme::toJSON() const {
    JsonObjectWriter writer;
    theme_fields::forEachField([&](const auto& field) { writer.set(field.key, this->*field.member); });
    return writer.take();
}

Theme Theme::fromJSON(const Json& json) {
    strict::requireObject(json, "");
    Theme theme;
    theme_fields::forEachField([&](const auto& field) {
        using T = std::remove_cvref_t<decltype(theme.*field.member)>;
        // An absent or null optional is assigned as none, so a missing lockKeySymbol does not keep
        // its default "lock".
        if constexpr (IsOptional<T>::value)
            theme.*field.member = strict::optional<typename T::value_type>(json, field.key, "");
        else
            theme.*field.member = strict::required<T>(json, field.key, "");
    });
    return theme;
}

}  // namespace vel
