/*
 * Writes a lid style as a JSON object and reads it back. Reading starts from a default style and
 * replaces field by field through helpers of differing strictness: caseOr and stickersOf swallow
 * unreadable values, while valueOr lets the error through. The length limits are applied on
 * reading; writing puts out the fields as they are.
 */
#include "kit/themes/LidStyle.hpp"

#include "kit/base/Graphemes.hpp"
#include "kit/themes/StrictReading.hpp"

namespace vel {
namespace {

// A key that is there and not null; null counts as missing.
const Json* present(const Json& object, std::string_view key) {
    // The pointer leads into `object` and is good only as long as that lives unchanged.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Keys that fall back to their default when they do not read.
template <RawTextEnum E>
E caseOr(const Json& object, std::string_view key, E fallback) {
    const auto* value = present(object, key);
    // The type is checked first because taking a string reference from another type throws, and
    // these keys must not fail the reading.
    if (!value || !value->is_string()) return fallback;
    return fromRawValue<E>(value->get_ref<const std::string&>()).value_or(fallback);
}

// Keys whose unreadable value fails the whole reading.
template <typename T>
T valueOr(const Json& object, std::string_view key, T fallback) {
    const auto* value = present(object, key);
    // The fallback serves only a missing or null key; a value of the wrong type throws, with the
    // key as its path.
    return value ? strict::Reader<T>::read(*value, std::string(key)) : std::move(fallback);
}

// One bad sticker drops them all; a good list keeps its first ones.
std::vector<LidStyle::Sticker> stickersOf(const Json& object) {
    const auto* value = present(object, "stickers");
    if (!value || !value->is_array()) return {};
    std::vector<LidStyle::Sticker> stickers;
    try {
        // Every element is read before the list is cut, so a bad 25th sticker also empties it,
        // while 30 good ones leave the first 24.
        for (const auto& element : *value) stickers.push_back(LidStyle::Sticker::fromJSON(element));
    } catch (const ThemeReadError&) {
        return {};
    }
    if (stickers.size() > LidStyle::maxStickers)
        stickers.erase(stickers.begin() + LidStyle::maxStickers, stickers.end());
    return stickers;
}

}  // namespace

Json LidStyle::Sticker::toJSON() const {
    return JsonObjectWriter()
        .set("id", id.text())
        .set("kind", kind)
        .set("x", x)
        .set("y", y)
        .set("size", size)
        .set("angle", angle)
        .take();
}

LidStyle::Sticker LidStyle::Sticker::fromJSON(const Json& json) {
    strict::requireObject(json, "");
    const auto id = Uuid::parse(strict::required<std::string>(json, "id", ""));
    // A string that is no UUID is reported just like a value of the wrong type.
    if (!id) throw ThemeReadError(ThemeReadError::Kind::wrongType, "id");
    // The order in which these arguments are read is not fixed, so with several bad keys either
    // may be the one reported.
    return Sticker(*id, strict::required<std::string>(json, "kind", ""), strict::required<double>(json, "x", ""),
                   strict::required<double>(json, "y", ""), strict::required<double>(json, "size", ""),
                   strict::required<double>(json, "angle", ""));
}

Json LidStyle::toJSON() const {
    Json list = Json::array();
    for (const auto& sticker : stickers) list.push_back(sticker.toJSON());
    auto out = JsonObjectWriter()
                   .set("followsTheme", followsTheme)
                   .set("color", color)
                   .set("finish", finish)
                   .set("mark", mark)
                   .set("initials", initials)
                   .set("glow", glow)
                   .set("showsMacName", showsMacName)
                   .set("markTurn", markTurn)
                   .set("skin", skin)
                   .set("engraving", engraving)
                   .set("sleepLight", sleepLight)
                   .take();
    // An empty list is written as an empty array, not left out.
    out["stickers"] = std::move(list);
    return out;
}

LidStyle LidStyle::fromJSON(const Json& json) {
    strict::requireObject(json, "");
    // The member initialisers serve as the fallbacks below, so changing one also changes how
    // stored styles lacking that key are read.
    LidStyle style;
    style.followsTheme = valueOr(json, "followsTheme", style.followsTheme);
    style.color = valueOr(json, "color", style.color);
    style.finish = caseOr(json, "finish", style.finish);
    style.mark = caseOr(json, "mark", style.mark);
    // Cut by whole characters: "ABCD" is kept as "ABC".
    style.initials = graphemePrefix(valueOr(json, "initials", std::string()), maxInitials);
    style.glow = valueOr(json, "glow", style.glow);
    style.showsMacName = valueOr(json, "showsMacName", style.showsMacName);
    style.markTurn = caseOr(json, "markTurn", style.markTurn);
    style.skin = caseOr(json, "skin", style.skin);
    style.stickers = stickersOf(json);
    style.engraving = trimmedEngraving(valueOr(json, "engraving", std::string()));
    // Read apart from the others because a missing key must stay none, which a plain bool fallback
    // couldn't express.
    if (const auto* light = present(json, "sleepLight"))
        style.sleepLight = strict::Reader<bool>::read(*light, "sleepLight");
    return style;
}

}  // namespace vel
