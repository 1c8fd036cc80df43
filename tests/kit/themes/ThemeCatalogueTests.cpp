/*
 * Holds the built-in looks to a fixed order, unique ids and shared styles, and checks that they
 * survive being stored and read back. The list of constants is the reference: all() must give the
 * same looks in the same sequence. Looks with the same family and years count as one computer and
 * may differ in names and colours, with one exception spelled out in its test. The last two tests
 * check that callers get copies and that several threads can ask for the catalogue at once.
 */
#include "kit/themes/LidStyle.hpp"
#include "kit/themes/Theme.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <set>
#include <thread>

namespace vel {
namespace {

using Constant = Theme (*)();

// The constants in catalogue order.
const std::vector<Constant> constants{
    &Theme::spaceBlack, &Theme::graphite, &Theme::proSilver, &Theme::midnight, &Theme::starlight, &Theme::skyBlue,
    &Theme::touchBarGray, &Theme::touchBarSilver, &Theme::roseGold, &Theme::gold, &Theme::airWedge, &Theme::unibody,
    &Theme::macbookWhite, &Theme::macbookBlack, &Theme::powerBookG4, &Theme::iBookSnow, &Theme::tangerine,
    &Theme::lagoon, &Theme::keyLime, &Theme::indigo, &Theme::graphiteClamshell, &Theme::powerBookG3,
    &Theme::powerBook100, &Theme::iMacG4, &Theme::eMac, &Theme::cube, &Theme::bondiBlue, &Theme::strawberry,
    &Theme::grape, &Theme::lime, &Theme::twentiethAnniversary, &Theme::next, &Theme::amiga500, &Theme::macintosh,
    &Theme::appleIIc, &Theme::lisa, &Theme::appleIIe, &Theme::commodore64, &Theme::zxSpectrum,
};

// What a look's style set decides: everything but its names and colours.
Theme styleOf(Theme theme) {
    const Theme blank;
    theme.id = theme.name = theme.tagline = "";
    // These colours go back to the default and the optional ones below to no value, so whether an
    // optional colour is present does not count as style either. A colour added to Theme has to be
    // listed here too, or looks of one computer that differ in it would fail the style test.
    for (auto* colour : {&theme.bezel, &theme.bezelEdge, &theme.deckTop, &theme.deckBottom, &theme.deckEdge,
                         &theme.keyFill, &theme.keyModifierFill, &theme.keyPressed, &theme.keyLegend, &theme.keyLatched,
                         &theme.trackpadFill, &theme.trackpadBorder, &theme.decorationColor, &theme.lidTop,
                         &theme.lidBottom, &theme.emblemColor})
        *colour = RGBA();
    for (auto* colour : {&theme.keyBorder, &theme.keyboardWell, &theme.screenBorder, &theme.speakerColor,
                         &theme.keySide, &theme.bezelRim, &theme.functionKeyFill, &theme.mouseColor})
        colour->reset();
    return theme;
}

TEST(ThemeCatalogue, allIsTheConstantsInOrderWithUniqueIdentifiers) {
    const auto all = Theme::all();
    ASSERT_EQ(all.size(), 39u);
    // The loop indexes constants with positions in all, so the sizes must agree before it starts.
    ASSERT_EQ(constants.size(), all.size());
    EXPECT_EQ(all.front().id, "space-black");
    EXPECT_EQ(all.back().id, "zx-spectrum");
    std::set<std::string> ids;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], constants[i]()) << i;
        // insert gives false in second for an id already in the set, which exposes duplicates.
        EXPECT_TRUE(ids.insert(all[i].id).second) << all[i].id;
        // Positions 0 to 22 are laptops, and position 23, the iMac G4, opens the classics. Adding
        // a laptop moves this bound as well as the total of 39.
        EXPECT_EQ(all[i].collection, i < 23 ? Theme::Collection::laptops : Theme::Collection::classics) << all[i].id;
    }
    // These ids differ from the names of their functions, so one cannot be worked out from the
    // other.
    EXPECT_EQ(Theme::twentiethAnniversary().id, "tam");
    EXPECT_EQ(Theme::commodore64().id, "c64");
    EXPECT_EQ(Theme::cube().id, "g4-cube");
    EXPECT_EQ(Theme::lagoon().name, "Blueberry");
}

TEST(ThemeCatalogue, everyLookReadsBackEqualFromItsStoredForm) {
    for (const auto& look : Theme::all()) {
        const auto bytes = VelJSON::encode(look);
        // encode reports failure by returning no bytes, so this is checked before anything is
        // decoded.
        ASSERT_FALSE(bytes.empty()) << look.id;
        const auto read = VelJSON::decode<Theme>(bytes);
        EXPECT_EQ(read, look) << look.id;
        // Equal looks need equal hashes, or a hashed container would miss a look that had been
        // stored and read.
        EXPECT_EQ(read.hash(), look.hash()) << look.id;
    }
}

TEST(ThemeCatalogue, looksOfOneComputerShareTheirStyle) {
    // The family alone would not do as a key: MacBook Pro stands for three computers with
    // different years.
    std::map<std::pair<std::string, std::string>, Theme> first;
    for (const auto& look : Theme::all()) {
        auto style = styleOf(look);
        if (look.id == "macbook-white") {
            EXPECT_EQ(style.lidFinish, LidFinish::gloss);
        }
        if (look.id == "macbook-black") {
            // The one difference inside a set.
            EXPECT_EQ(style.lidFinish, LidFinish::matte);
            // The white one comes first in the catalogue, so its gloss is what the map holds.
            // Setting the copy to gloss lets the comparison below still cover the rest of the
            // style.
            style.lidFinish = LidFinish::gloss;
        }
        // emplace leaves an existing entry alone, so the first look of a computer stays the
        // yardstick for the later ones.
        const auto [it, inserted] = first.emplace(std::pair{look.family, look.years}, style);
        if (!inserted) {
            EXPECT_EQ(style, it->second) << look.id;
        }
    }
    EXPECT_EQ(first.size(), 25u);
}

TEST(ThemeCatalogue, optionalPartsAndTranslucencyWhereTheLooksHaveThem) {
    const std::map<std::string, double> translucentEmblems{
        {"tangerine", 0.85}, {"lagoon", 0.85},     {"key-lime", 0.85}, {"indigo", 0.85}, {"graphite-clamshell", 0.8},
        {"bondi-blue", 0.85}, {"strawberry", 0.85}, {"grape", 0.85},    {"lime", 0.85}};
    const std::set<std::string> translucentSpeakers{"bondi-blue", "strawberry", "grape", "lime"};
    for (const auto& look : Theme::all()) {
        // Every colour of the stored form, nested ones by their key.
        const auto stored = look.toJSON();
        for (const auto& [key, value] : stored.items()) {
            // Objects in the stored form are colours, and texts, numbers and booleans are passed
            // over. An optional colour without a value is not written, so it does not turn up
            // here.
            if (!value.is_object()) continue;
            double expected = 1;
            if (key == "emblemColor" && translucentEmblems.contains(look.id)) expected = translucentEmblems.at(look.id);
            if (key == "speakerColor" && translucentSpeakers.contains(look.id)) expected = 0.8;
            EXPECT_EQ(value["a"].get<double>(), expected) << look.id << " " << key;
        }
        // The side colour and the depth go together: a look with one and not the other fails.
        EXPECT_EQ(look.keySide.has_value(), look.keyDepth > 0) << look.id;
        EXPECT_EQ(look.functionKeyFill.has_value(), look.id == "amiga-500" || look.id == "c64") << look.id;
        // Touch ID sits where the lock key would be.
        EXPECT_EQ(look.lockKeySymbol.has_value(), look.tagline.find("Touch ID") == std::string::npos) << look.id;
        EXPECT_FALSE(look.family.empty());
        EXPECT_FALSE(look.years.empty());
    }
}

TEST(ThemeCatalogue, aChangedCopyLeavesTheCatalogueAlone) {
    // The edits cover a single look and the returned list. The checks then go through the
    // constant, all() and named(), so a change leaking into any of the three would show.
    auto copy = Theme::spaceBlack();
    copy.name = "Mine";
    copy.bezel = RGBA(0xFF0000, 1);
    auto list = Theme::all();
    list[0].keyGap = 0.5;
    list.pop_back();
    EXPECT_EQ(Theme::spaceBlack().name, "Space Black");
    EXPECT_EQ(Theme::all().size(), 39u);
    EXPECT_EQ(Theme::all()[0], Theme::spaceBlack());
    EXPECT_EQ(Theme::named("space-black"), Theme::spaceBlack());
}

// Run on its own (ctest gives each case a process), this is the first use
// of the catalogue; the ThreadSanitizer build checks it for races.
TEST(ThemeCatalogue, firstUseFromSeveralThreadsAtOnce) {
    constexpr int threads = 8;
    // No worker gets past the latch until all eight have arrived, which brings their first calls
    // close together.
    std::latch start(threads);
    // The result vectors get their full size up front. Each thread then writes its own slot and
    // nothing is reallocated, so no lock is needed.
    std::vector<std::vector<Theme>> seen(threads);
    std::vector<Theme> named(threads);
    std::vector<std::size_t> presets(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        // i is copied because the loop goes on counting. The rest is held by reference, which is
        // valid because the threads are joined before these locals end.
        workers.emplace_back([&, i] {
            start.arrive_and_wait();
            // Even threads start with a constant and odd ones with all(), so different ways into
            // the catalogue overlap.
            if (i % 2 == 0) named[i] = Theme::cube();
            seen[i] = Theme::all();
            if (i % 2 == 1) named[i] = Theme::named("g4-cube");
            presets[i] = LidStyle::presets().size();
        });
    }
    // Joining first makes the workers' writes visible to the checks below.
    for (auto& worker : workers) worker.join();
    for (int i = 0; i < threads; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(named[i], Theme::cube());
        EXPECT_EQ(presets[i], 12u);
    }
}

}  // namespace
}  // namespace vel
