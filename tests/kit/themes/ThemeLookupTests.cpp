/*
 * Checks the two ways of finding looks: by a text, and as groups for each computer. named() takes
 * an exact id or an older alias and answers Graphite for anything else, so a caller gets a usable
 * look whatever the text. groups() splits the catalogue into runs of one family and period without
 * changing its order.
 */
#include "kit/themes/Theme.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

std::string idNamed(const std::string& text) { return Theme::named(text).id; }

TEST(ThemeLookup, namedFindsIdentifiersAndAliasesAndFallsBackToGraphite) {
    // The first rows are ids, the next four are aliases, and the rest miss. Matching is exact:
    // capitals, a trailing space, a display name or the name of a function all end at graphite.
    // Aliases are just as strict, so "platinum" finds the Macintosh and "Platinum" does not.
    const std::vector<std::pair<std::string, std::string>> table{
        {"space-black", "space-black"},
        {"graphite", "graphite"},
        {"tam", "tam"},
        {"c64", "c64"},
        {"zx-spectrum", "zx-spectrum"},
        {"platinum", "macintosh"},
        {"home-computer", "apple-iie"},
        {"phosphor", "next"},
        {"mac-portable", "powerbook-100"},
        {"", "graphite"},
        {"Space Black", "graphite"},
        {"SPACE-BLACK", "graphite"},
        {"space-black ", "graphite"},
        {"Platinum", "graphite"},
        {"twentiethAnniversary", "graphite"},
        {"commodore64", "graphite"},
    };
    // The quotes make an empty text or a trailing space visible in a failure message.
    for (const auto& [text, id] : table) EXPECT_EQ(idNamed(text), id) << '"' << text << '"';
    // These two compare whole looks, where the table above compares ids.
    EXPECT_EQ(Theme::named("no such look"), Theme::graphite());
    EXPECT_EQ(Theme::named("phosphor"), Theme::next());
}

TEST(ThemeLookup, groupsFollowTheCatalogue) {
    struct Expected {
        std::string title, years;
        Theme::Collection collection;
        std::vector<std::string> ids;
    };
    using C = Theme::Collection;
    // A title can appear more than once, as MacBook Pro does with three different periods, so
    // title and years are needed together to tell groups apart. A computer with a single look
    // still gets its own group.
    const std::vector<Expected> expected{
        {"MacBook Pro", "2021\u2013today", C::laptops, {"space-black", "graphite", "pro-silver"}},
        {"MacBook Air", "2022\u2013today", C::laptops, {"midnight", "starlight", "sky-blue"}},
        {"MacBook Pro", "2016\u20132020", C::laptops, {"touchbar-gray", "touchbar-silver"}},
        {"MacBook", "2015\u20132019", C::laptops, {"rose-gold", "gold"}},
        {"MacBook Air", "2010\u20132017", C::laptops, {"air-wedge"}},
        {"MacBook Pro", "2008\u20132015", C::laptops, {"unibody"}},
        {"MacBook", "2006\u20132010", C::laptops, {"macbook-white", "macbook-black"}},
        {"PowerBook G4", "2003\u20132006", C::laptops, {"powerbook-g4"}},
        {"iBook G4", "2003\u20132006", C::laptops, {"ibook-snow"}},
        {"iBook", "1999\u20132001", C::laptops, {"tangerine", "lagoon", "key-lime", "indigo", "graphite-clamshell"}},
        {"PowerBook G3", "1999\u20132000", C::laptops, {"powerbook-g3"}},
        {"PowerBook", "1991", C::laptops, {"powerbook-100"}},
        {"iMac G4", "2002\u20132004", C::classics, {"imac-g4"}},
        {"eMac", "2002\u20132006", C::classics, {"emac"}},
        {"Power Mac G4 Cube", "2000", C::classics, {"g4-cube"}},
        {"iMac G3", "1998\u20132001", C::classics, {"bondi-blue", "strawberry", "grape", "lime"}},
        {"Twentieth Anniversary Mac", "1997", C::classics, {"tam"}},
        {"NeXT Computer", "1988", C::classics, {"next"}},
        {"Amiga 500", "1987", C::classics, {"amiga-500"}},
        {"Macintosh", "1984", C::classics, {"macintosh"}},
        {"Apple IIc", "1984", C::classics, {"apple-iic"}},
        {"Lisa", "1983", C::classics, {"lisa"}},
        {"Apple IIe", "1983", C::classics, {"apple-iie"}},
        {"Commodore 64", "1982", C::classics, {"c64"}},
        {"ZX Spectrum", "1982", C::classics, {"zx-spectrum"}},
    };
    const auto groups = Theme::groups();
    // expected is indexed by group position below, so a different count has to stop the test here.
    ASSERT_EQ(groups.size(), expected.size());
    std::vector<Theme> concatenated;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].title, expected[i].title) << i;
        EXPECT_EQ(groups[i].years, expected[i].years) << i;
        EXPECT_EQ(groups[i].collection, expected[i].collection) << i;
        std::vector<std::string> ids;
        for (const auto& look : groups[i].themes) ids.push_back(look.id);
        EXPECT_EQ(ids, expected[i].ids) << i;
        concatenated.insert(concatenated.end(), groups[i].themes.begin(), groups[i].themes.end());
    }
    // Joined end to end, the groups must equal the catalogue, which shows that no look is lost,
    // repeated or moved.
    EXPECT_EQ(concatenated, Theme::all());
    EXPECT_EQ(Theme::groups(), groups);
}

}  // namespace
}  // namespace vel
