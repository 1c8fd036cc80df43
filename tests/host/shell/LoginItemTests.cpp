/*
 * Checks the desktop autostart entry at three levels: the Exec line's quoting, the reading of an
 * entry's text, and the file that XdgLoginItem writes and removes.
 */
#include "platform/system/LoginItem.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace vel;

TEST(LoginItem, ExecQuotesEveryArgumentAndEscapesWhatTheDesktopWouldRead) {
    EXPECT_EQ(AutostartEntry::execLine({"/opt/Velmora Host/VelmoraHost", "--launched-at-login"}),
              R"("/opt/Velmora Host/VelmoraHost" "--launched-at-login")");
    // A percent sign is doubled because it starts a field code in Exec. Quote, dollar and backtick
    // get two backslashes and a backslash becomes four, since the entry's string escapes are
    // undone before the quoting is read.
    EXPECT_EQ(AutostartEntry::execLine({"/home/a/100%/Velmora$HOME`x`\"q\\"}),
              R"("/home/a/100%%/Velmora\\$HOME\\`x\\`\\"q\\\\")");
}

TEST(LoginItem, OnlyAVisibleApplicationEntryStartsAtLogin) {
    // Without Hidden or the GNOME key an entry counts as enabled. The last case allows a leading
    // comment and blanks around keys and values.
    const std::pair<const char*, bool> cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=x\n", true},
        {"[Desktop Entry]\nType=Application\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nType=Link\n", false},
        {"[Other]\nType=Application\n", false},
        {"# comment\n[Desktop Entry]\n Type = Application \nHidden=false\n", true},
    };
    for (const auto& [text, starts] : cases) EXPECT_EQ(AutostartEntry::startsAtLogin(text), starts) << text;
}

TEST(LoginItem, TheAutostartEntryIsWrittenAndRemoved) {
    vel::testing::TempFolder folder;
    const auto entry = folder.path / "config" / "autostart" / "velmora-host.desktop";
    XdgLoginItem item(entry, "/opt/a b/100%/VelmoraHost");
    EXPECT_FALSE(item.enabled());
    item.setEnabled(true);
    EXPECT_TRUE(item.enabled());
    std::ifstream file(entry);
    std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(text.find("Exec=\"/opt/a b/100%%/VelmoraHost\" \"--launched-at-login\"\n"), std::string::npos) << text;

    // The user switched it off in the desktop's own settings.
    std::ofstream(entry) << text << "Hidden=true\n";
    // The file still exists here, so enabled() must judge its content, and switching off must
    // remove even a hidden entry.
    EXPECT_FALSE(item.enabled());
    item.setEnabled(false);
    EXPECT_FALSE(std::filesystem::exists(entry));
    item.setEnabled(false);  // already gone: nothing to do
}
