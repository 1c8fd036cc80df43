/*
 * Turns the window server's description of displays into the ordered list of spaces on one
 * display, and answers where a space sits in it. Parsing picks the display, checks its list,
 * converts each entry and then sets the current space. Positions are indexes into that list, so
 * its order must be kept. The JSON converters at the top handle the finished result, not the
 * window server's form.
 */
#include "kit/mac/MacSpaces.hpp"

#include "kit/base/Graphemes.hpp"

namespace vel {

Json MacSpace::toJSON() const {
    return JsonObjectWriter()
        .set("id", id)
        .set("desktop", desktop)
        .set("appID", appID)
        .set("name", name)
        .set("title", title)
        .take();
}

MacSpace MacSpace::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {
        .id = r.required<std::uint64_t>("id"),
        .desktop = r.optional<std::int64_t>("desktop"),
        .appID = r.optional<std::string>("appID"),
        .name = r.optional<std::string>("name"),
        .title = r.optional<std::string>("title"),
    };
}

Json MacSpaces::toJSON() const { return JsonObjectWriter().set("spaces", spaces).set("current", current).take(); }

MacSpaces MacSpaces::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {.spaces = r.required<std::vector<MacSpace>>("spaces"), .current = r.required<std::uint64_t>("current")};
}

}  // namespace vel

namespace vel {

namespace {

std::optional<std::int64_t> positionOf(const std::vector<MacSpace>& spaces, std::uint64_t id) {
    for (std::size_t i = 0; i < spaces.size(); ++i) {
        if (spaces[i].id == id) return static_cast<std::int64_t>(i);
    }
    return std::nullopt;
}

// Returns null for a non-object as well as for an absent key, so lookups can be made without
// checking types first. The pointer is into `object` and lasts only as long as it does.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The window server writes identifiers as numbers of any kind.
std::optional<std::uint64_t> unsignedNumber(const Json* value) {
    if (!value || !value->is_number()) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    // A negative integer keeps its 64 bits, so -1 becomes 18446744073709551615, whereas a negative
    // fraction is refused below.
    if (value->is_number_integer()) return static_cast<std::uint64_t>(value->get<std::int64_t>());
    const double d = value->get<double>();
    // The upper bound is 2^64, the first value that does not fit. Writing the lower test as a
    // negation also refuses NaN; converting either would be undefined.
    if (!(d >= 0) || d >= 18446744073709551616.0) return std::nullopt;
    return static_cast<std::uint64_t>(d);
}

std::optional<std::int64_t> integerNumber(const Json* value) {
    if (!value || !value->is_number()) return std::nullopt;
    if (value->is_number_integer()) return value->get<std::int64_t>();
    const double d = value->get<double>();
    // The limits sit just inside the signed 64-bit range, about 9.22e18 either way, and the
    // negated form turns NaN away.
    if (!(d > -9.2e18 && d < 9.2e18)) return std::nullopt;
    return static_cast<std::int64_t>(d);
}

// Tries the wanted identifier without regard to case, then a sole display whatever its identifier,
// then one called exactly "Main". With several displays and no match it gives null rather than
// guessing.
const Json* chooseDisplay(const Json& displays, const std::optional<std::string>& displayUUID) {
    const std::string wanted = uppercased(displayUUID.value_or(""));
    for (const auto& display : displays) {
        const Json* id = member(display, "Display Identifier");
        if (id && id->is_string() && uppercased(id->get<std::string>()) == wanted) return &display;
    }
    if (displays.size() == 1) return &displays[0];
    for (const auto& display : displays) {
        const Json* id = member(display, "Display Identifier");
        if (id && id->is_string() && id->get<std::string>() == "Main") return &display;
    }
    return nullptr;
}

// A full-screen space can hold several tiled windows. The name joins all the tiles' app names, as
// in "A & B", but the application identifier and the title come from the first tile only.
MacSpace fullScreenSpace(std::uint64_t id, const Json& space, const MacSpaces::BundleLookup& bundleID) {
    std::vector<const Json*> tiles;
    if (const Json* manager = member(space, "TileLayoutManager")) {
        if (const Json* list = member(*manager, "TileSpaces"); list && list->is_array()) {
            for (const auto& tile : *list) {
                if (tile.is_object()) tiles.push_back(&tile);
            }
        }
    }
    std::string names;
    bool anyName = false;
    for (const Json* tile : tiles) {
        const Json* name = member(*tile, "appName");
        if (!name || !name->is_string()) continue;
        // Tracks whether a name was added instead of testing `names` for emptiness, so the
        // separator is right even after an empty name.
        if (anyName) names += " & ";
        names += name->get<std::string>();
        anyName = true;
    }
    std::optional<std::int64_t> pid;
    if (!tiles.empty()) pid = integerNumber(member(*tiles.front(), "pid"));
    // The space's own pid serves when there are no tiles or the first one has no usable pid.
    if (!pid) pid = integerNumber(member(space, "pid"));
    MacSpace result{.id = id};
    if (pid && bundleID) result.appID = bundleID(static_cast<std::int32_t>(*pid));
    if (anyName) result.name = names;
    if (!tiles.empty()) {
        const Json* title = member(*tiles.front(), "name");
        if (title && title->is_string() && !title->get<std::string>().empty()) result.title = title->get<std::string>();
    }
    return result;
}

}  // namespace

std::optional<std::int64_t> MacSpaces::currentIndex() const { return positionOf(spaces, current); }

// Positive means the target lies later in the list: from index 3 to index 1 gives -2. The
// positions are signed so that the difference can be negative.
std::optional<std::int64_t> MacSpaces::steps(std::uint64_t to, std::uint64_t from) const {
    const auto i = positionOf(spaces, from);
    const auto j = positionOf(spaces, to);
    if (!i || !j) return std::nullopt;
    return *j - *i;
}

std::optional<MacSpaces> MacSpaces::parse(const Json& displays, const std::optional<std::string>& displayUUID,
                                          const BundleLookup& bundleID) {
    if (!displays.is_array() || displays.empty()) return std::nullopt;
    const Json* display = chooseDisplay(displays, displayUUID);
    if (!display) return std::nullopt;
    const Json* list = member(*display, "Spaces");
    if (!list || !list->is_array()) return std::nullopt;
    // One entry that is not an object rejects the whole list, while an object without a usable
    // identifier is merely skipped further down.
    for (const auto& space : *list) {
        if (!space.is_object()) return std::nullopt;
    }

    MacSpaces result;
    std::int64_t desktops = 0;
    for (const auto& space : *list) {
        auto id = unsignedNumber(member(space, "ManagedSpaceID"));
        if (!id) id = unsignedNumber(member(space, "id64"));
        if (!id) continue;
        // A missing or unusable type counts as 0, an ordinary desktop.
        const auto type = integerNumber(member(space, "type")).value_or(0);
        if (type == 0) {
            // The counter moves only for desktops, so types 0, 4, 0 give desktop 1, a full-screen
            // space without a number, and desktop 2. The number is therefore not the index in the
            // list. Entries of any other type are left out.
            result.spaces.push_back({.id = *id, .desktop = ++desktops});
        } else if (type == 4) {
            result.spaces.push_back(fullScreenSpace(*id, space, bundleID));
        }
    }
    // Guarantees that front() below has an element.
    if (result.spaces.empty()) return std::nullopt;
    const Json* currentSpace = member(*display, "Current Space");
    const auto current = currentSpace ? unsignedNumber(member(*currentSpace, "ManagedSpaceID")) : std::nullopt;
    // Falls back to the first space when no current one can be read. An identifier that was read
    // is kept even if its space was left out of the list, and currentIndex() then gives none.
    result.current = current.value_or(result.spaces.front().id);
    return result;
}

}  // namespace vel
