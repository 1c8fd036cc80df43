/*
 * Checks the desktop-entry parser: what a well-formed text gives through the different readers,
 * which texts are refused, and which translation a locale picks. Parsing gives either an entry or
 * nothing, so a malformed line in the main group costs the whole text.
 */
#include "platform/system/DesktopEntry.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(DesktopEntry, ReadsTheMainGroupAndResolvesEscapes) {
    const auto entry = DesktopEntry::parse(
        "# a comment\n\n[Desktop Entry]\r\nType=Application\nName = Text  Editor \nComment=one\\stwo\\nthree\\\\\n"
        "Categories=Utility;Text\\;Editor;;\nNoDisplay=true\nHidden=True\nName=Second\nX-Vendor_Key.v2=1\n"
        "[Desktop Action new]\nName=New Window\nExec=other\n");
    ASSERT_TRUE(entry);
    // The spaces around the equals sign and at the line's end are dropped, the two inside the
    // value stay, and of the repeated Name the first wins.
    EXPECT_EQ(entry->string("Name"), "Text  Editor");
    EXPECT_EQ(entry->string("Comment"), "one two\nthree\\");
    // An escaped semicolon belongs to its item, and empty items are left out.
    EXPECT_EQ(entry->list("Categories"), (std::vector<std::string>{"Utility", "Text;Editor"}));
    EXPECT_TRUE(entry->boolean("NoDisplay"));
    EXPECT_FALSE(entry->boolean("Hidden"));  // only the literal "true" counts
    EXPECT_EQ(entry->raw("X-Vendor_Key.v2"), "1");
    // The action group is read past, not merged into the main one.
    EXPECT_FALSE(entry->raw("Exec"));
}

TEST(DesktopEntry, RefusesWhatIsNotADesktopEntry) {
    for (const char* text : {"", "Name=x\n", "[Other]\nName=x\n", "[Desktop Entry]\nName\n",
                             "[Desktop Entry]\nNa me=x\n", "[Desktop Entry]\nName[de=x\n",
                             "[Desktop Entry]\n[Desktop Entry]\n", "[Desktop Entry]\nName=\xff\n",
                             "[Desktop Entry\nName=x\n"}) {
        EXPECT_FALSE(DesktopEntry::parse(text)) << text;
    }
}

TEST(DesktopEntry, LocalizedKeysFollowTheMatchingOrder) {
    const auto entry = DesktopEntry::parse(
        "[Desktop Entry]\nName=Files\nName[de]=Dateien\nName[de_AT]=Dateien AT\nName[sr@latin]=Datoteke\n"
        "Name[sr_RS@latin]=Datoteke RS\n");
    ASSERT_TRUE(entry);
    struct Case {
        const char* locale;
        const char* name;
    };
    // The encoding is ignored, and the most exact key wins: sr_BA@latin has no key of its own and
    // so takes sr@latin, while fr_FR finds none and gets the plain Name.
    for (const auto& [locale, name] : {Case{"de_DE.UTF-8", "Dateien"}, Case{"de_AT.UTF-8", "Dateien AT"},
                                       Case{"de", "Dateien"}, Case{"sr_RS.UTF-8@latin", "Datoteke RS"},
                                       Case{"sr_BA@latin", "Datoteke"}, Case{"fr_FR.UTF-8", "Files"},
                                       Case{"C.UTF-8", "Files"}, Case{"", "Files"}}) {
        EXPECT_EQ(entry->localized("Name", locale), name) << locale;
    }
}

}  // namespace
}  // namespace vel
