/*
 * Runs DownloadsFolder::choose over a table of command line, home and user-dirs text, and compares
 * the folder it picks. A usable command line wins, then a quoted absolute or $HOME path from the
 * text, then Downloads under the home.
 */
#include "host/engine/files/DownloadsFolder.hpp"

#include <gtest/gtest.h>

using namespace vel;

TEST(DownloadsFolder, choosesTheCommandLineThenUserDirsThenHome) {
    struct Case {
        std::optional<std::filesystem::path> commandLine;
        std::optional<std::string> userDirs;
        std::string chosen;
    };
    const Case cases[] = {
        {"/srv/in", "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n", "/srv/in"},
        {{}, "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n",
         "/home/u/Téléchargements"},
        {{}, "XDG_DOWNLOAD_DIR=\"/data/incoming\"", "/data/incoming"},
        {{}, "XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/u"},
        // Forms the file never holds are not guessed at.
        {{}, "XDG_DOWNLOAD_DIR=$HOME/Unquoted\n", "/home/u/Downloads"},
        {{}, "XDG_DOWNLOAD_DIR=\"relative/dir\"\n", "/home/u/Downloads"},
        {{}, "XDG_DOWNLOAD_DIR=\"$(rm -rf ~)\"\n", "/home/u/Downloads"},
        {{}, "XDG_DOWNLOAD_DIR=\"$HOMEX/a\"\n", "/home/u/Downloads"},
        {{}, std::nullopt, "/home/u/Downloads"},
    };
    for (const auto& c : cases) {
        // The home is /home/u in each row, so "$HOME/..." becomes "/home/u/..."; "$HOMEX/a" must
        // not turn into "/home/uX/a", as $HOME counts only as a whole name.
        const auto chosen = DownloadsFolder::choose({c.commandLine, "/home/u", c.userDirs});
        EXPECT_EQ(chosen, std::filesystem::path(c.chosen)) << c.userDirs.value_or("(none)");
    }
}
