/*
 * Tests how scanApplications turns desktop entries from several folders into one list, and how an
 * application is then found in it. The first tests deal with precedence between folders, with the
 * entries a menu hides, and with translated names. The last one maps window classes to
 * applications. Most results are compared as a map from ID to name, so the order of the list is
 * not tested.
 */
#include "platform/apps/ApplicationScan.hpp"
#include "tests/platform/apps/AppFolders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace vel {
namespace {

using testing::AppFolders;

// A repeated ID would keep the last name here, so the map does not reveal duplicates.
std::map<std::string, std::string> namesByID(const std::vector<InstalledApp>& apps) {
    std::map<std::string, std::string> names;
    for (const auto& app : apps) names[app.id] = app.name;
    return names;
}

TEST(ApplicationScan, TheFirstFolderHoldingAnIDDecidesAboutIt) {
    AppFolders f;
    f.entry(f.user(), "editor.desktop", "My Editor");
    f.entry(f.system(), "editor.desktop", "System Editor");
    // Hidden=true in an earlier folder removes the ID altogether: local comes before system, so
    // Still Here must not appear.
    f.entry(f.local(), "gone.desktop", "Gone", "Hidden=true\n");
    f.entry(f.system(), "gone.desktop", "Still Here");
    // A file that does not parse decides nothing: the next folder's counts.
    AppFolders::write(f.user() / "applications/broken.desktop", "not an entry\n");
    f.entry(f.system(), "broken.desktop", "Broken Elsewhere");
    // Folders below applications become part of the ID, joined by hyphens:
    // kde4/nested/deep.desktop is kde4-nested-deep.
    f.entry(f.system(), "kde4/nested/deep.desktop", "Deep");
    // The content is a complete entry, so the file is left out because of its extension alone.
    AppFolders::write(f.system() / "applications/readme.txt", "[Desktop Entry]\nType=Application\nName=T\nExec=t\n");

    const auto apps = scanApplications(f.environment);
    EXPECT_EQ(namesByID(apps), (std::map<std::string, std::string>{{"editor", "My Editor"},
                                                                    {"broken", "Broken Elsewhere"},
                                                                    {"kde4-nested-deep", "Deep"}}));
    const auto* editor = findApplication(apps, "editor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->entryPath, f.user() / "applications/editor.desktop");
    EXPECT_EQ(editor->macApp(), (MacApp{"editor", "My Editor", ""}));
}

TEST(ApplicationScan, LeavesOutWhatTheMenuDoesNotShow) {
    AppFolders f;
    f.environment.currentDesktops = {"XFCE", "GNOME"};
    AppFolders::write(f.environment.path[0] / "present", "#!/bin/sh\n", true);
    // This entry meets every condition at once: GNOME is one of the two current desktops, LXDE is
    // not, and `present` is an executable in the PATH folder. Each entry after it fails on one
    // point.
    f.entry(f.system(), "shown.desktop", "Shown", "OnlyShowIn=KDE;GNOME;\nNotShowIn=LXDE;\nTryExec=present\n");
    AppFolders::write(f.system() / "applications/link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=x\n");
    f.entry(f.system(), "nodisplay.desktop", "No Display", "NoDisplay=true\n");
    f.entry(f.system(), "kdeonly.desktop", "KDE Only", "OnlyShowIn=KDE;\n");
    f.entry(f.system(), "notxfce.desktop", "Not XFCE", "NotShowIn=XFCE;\n");
    f.entry(f.system(), "missing.desktop", "Missing", "TryExec=not-installed-anywhere\n");
    // The file bin/present does exist below the test folder, but a relative path is not looked up
    // there.
    f.entry(f.system(), "relative.desktop", "Relative", "TryExec=bin/present\n");
    // Without an Exec line, or without a Name in the next entry, there is nothing to start or to
    // show.
    AppFolders::write(f.system() / "applications/noexec.desktop", "[Desktop Entry]\nType=Application\nName=N\n");
    AppFolders::write(f.system() / "applications/noname.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");

    EXPECT_EQ(namesByID(scanApplications(f.environment)), (std::map<std::string, std::string>{{"shown", "Shown"}}));
}

TEST(ApplicationScan, NamesFollowTheMessagesLocale) {
    AppFolders f;
    f.entry(f.system(), "files.desktop", "Files", "Name[de]=Dateien\nName[fr]=Fichiers\n");
    // The locale de_DE.UTF-8 has no name of its own here, so the one for the language `de` is
    // used. With the locale C the plain Name is.
    f.environment.messagesLocale = "de_DE.UTF-8";
    EXPECT_EQ(namesByID(scanApplications(f.environment))["files"], "Dateien");
    f.environment.messagesLocale = "C";
    EXPECT_EQ(namesByID(scanApplications(f.environment))["files"], "Files");
}

TEST(ApplicationScan, AWindowClassFindsItsApplication) {
    AppFolders f;
    f.entry(f.system(), "org.gnome.Nautilus.desktop", "Files");
    f.entry(f.system(), "firefox-esr.desktop", "Firefox", "StartupWMClass=Firefox-esr\n");
    // This ID equals the window class letter for letter, yet the entry that claims the class by
    // StartupWMClass must win. The two file names differ only in case and need a file system that
    // tells them apart.
    f.entry(f.system(), "Firefox-esr.desktop", "Decoy");
    const auto apps = scanApplications(f.environment);
    const auto idOf = [&](std::string_view windowClass) {
        const auto* app = applicationForWindowClass(apps, windowClass);
        return app ? app->id : std::string("none");
    };
    // The ID matches in any case, but only as a whole: Nautilus alone is not enough. An empty
    // class must not match the entries that have no StartupWMClass.
    EXPECT_EQ(idOf("org.gnome.Nautilus"), "org.gnome.Nautilus");
    EXPECT_EQ(idOf("ORG.GNOME.NAUTILUS"), "org.gnome.Nautilus");
    EXPECT_EQ(idOf("Firefox-esr"), "firefox-esr");  // StartupWMClass before the id
    EXPECT_EQ(idOf("Nautilus"), "none");
    EXPECT_EQ(idOf(""), "none");
}

}  // namespace
}  // namespace vel
