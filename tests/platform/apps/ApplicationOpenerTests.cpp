/*
 * Tests openApplication, which takes the ID of a listed application and either brings its window
 * forward or starts its program. FakeWindows stands in for the window system and says which
 * applications are open. MarkerFixture supplies a real program that records its folder and
 * arguments in a file. What was started is therefore judged by that file, and refusals by the code
 * of the AppOpenError thrown.
 */
#include "platform/apps/ApplicationOpener.hpp"
#include "tests/platform/apps/AppFolders.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vel {
namespace {

using testing::AppFolders;

// Windows that the test says are open.
struct FakeWindows final : AppWindows {
    std::vector<std::string> open;  // ids with a window
    std::vector<std::string> asked;
    // Records the question before it answers, so `asked` also shows the applications that were
    // then started.
    bool activate(const InstalledApp& app, const std::string& program) override {
        asked.push_back(app.id + " " + program);
        return std::find(open.begin(), open.end(), app.id) != open.end();
    }
};

// A program that writes its folder and then each argument on a line of its
// own into `out`: only what reaches it as argv shows.
struct MarkerFixture : AppFolders {
    std::filesystem::path marker = folder.path / "bin/marker";
    std::filesystem::path out = folder.path / "marker.out";
    FakeWindows windows;

    MarkerFixture() {
        // The output is written to a .tmp file and then renamed. As a rename within one folder is
        // atomic, markerLines can read the file as soon as it exists, without seeing half of it.
        write(marker, "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + out.string() +
                          ".tmp'\nmv '" + out.string() + ".tmp' '" + out.string() + "'\n",
              true);
    }

    // The program runs on its own after openApplication returns, so this polls for up to ten
    // seconds. A timeout gives nullopt, which compares unequal to any list of lines.
    std::optional<std::vector<std::string>> markerLines() const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(out)) {
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::ifstream in(out);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST(ApplicationOpener, StartsTheCommandLineWithExactlyItsArguments) {
    MarkerFixture f;
    // In the file the third word reads "\\$HOME;touch x" with two backslashes. Reading the entry
    // makes them one, and the Exec quoting then turns \$ into a plain $. %U adds no argument, as
    // there are no files to open, and %c becomes the name Marker.
    f.entry(f.system(), "marker.desktop", "Marker", "Path=" + f.folder.path.string() + "\n",
            f.marker.string() + " \"two words\" \"\\\\$HOME;touch x\" %U %c");
    EXPECT_EQ(openApplication("marker", f.environment, f.windows), AppOpening::started);
    EXPECT_EQ(f.markerLines(), (std::vector<std::string>{f.folder.path.string(), "two words", "$HOME;touch x", "Marker"}));
    // Had a shell read the command line, `touch x` would have run and left this file in the
    // working folder or in the home folder.
    EXPECT_FALSE(std::filesystem::exists(f.folder.path / "x"));
    EXPECT_FALSE(std::filesystem::exists(f.environment.home / "x"));
    // Open windows are asked for first even when the application is then started, and the question
    // carries the program without its arguments.
    EXPECT_EQ(f.windows.asked, std::vector<std::string>{"marker " + f.marker.string()});
}

TEST(ApplicationOpener, RunsInTheHomeFolderWithoutAUsablePath) {
    MarkerFixture f;
    // A relative Path is not resolved against anything; the program starts in the home folder
    // instead.
    f.entry(f.system(), "marker.desktop", "Marker", "Path=relative/folder\n", f.marker.string());
    openApplication("marker", f.environment, f.windows);
    EXPECT_EQ(f.markerLines(), std::vector<std::string>{f.environment.home.string()});
}

TEST(ApplicationOpener, AnOpenWindowIsBroughtForwardInstead) {
    MarkerFixture f;
    f.entry(f.system(), "marker.desktop", "Marker", "", f.marker.string());
    f.windows.open = {"marker"};
    EXPECT_EQ(openApplication("marker", f.environment, f.windows), AppOpening::activated);
    EXPECT_FALSE(std::filesystem::exists(f.out));
}

TEST(ApplicationOpener, OpensNothingButAListedApplication) {
    MarkerFixture f;
    f.entry(f.system(), "marker.desktop", "Marker", "", f.marker.string());
    f.entry(f.system(), "quiet.desktop", "Quiet", "NoDisplay=true\n", f.marker.string());
    f.entry(f.system(), "badquote.desktop", "Bad", "", f.marker.string() + " \"open");
    f.entry(f.system(), "tty.desktop", "Tty", "Terminal=true\n", f.marker.string());
    struct Case {
        std::string id;
        AppOpenError::Code code;
    };
    // An ID is the entry's file name without .desktop, in the same case, so paths, the full file
    // name and the display name are all unknown. `quiet` is hidden by NoDisplay and counts as not
    // listed. `badquote` and `tty` are listed, but their commands cannot be run, which gives the
    // other code.
    const Case cases[] = {
        {"../x", AppOpenError::Code::notListed},
        {f.marker.string(), AppOpenError::Code::notListed},
        {"applications/marker.desktop", AppOpenError::Code::notListed},
        {"marker.desktop", AppOpenError::Code::notListed},
        {"Marker", AppOpenError::Code::notListed},
        {"", AppOpenError::Code::notListed},
        {"quiet", AppOpenError::Code::notListed},
        {"badquote", AppOpenError::Code::refused},
        {"tty", AppOpenError::Code::refused},  // no x-terminal-emulator in this PATH
    };
    for (const auto& [id, code] : cases) {
        try {
            openApplication(id, f.environment, f.windows);
            // Not fatal, so the remaining cases are still tried.
            ADD_FAILURE() << "opened " << id;
        } catch (const AppOpenError& error) {
            EXPECT_EQ(error.code, code) << id;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(f.out));
}

TEST(ApplicationOpener, AProgramThatIsMissingIsAnError) {
    MarkerFixture f;
    // The entry itself is valid and listed; only the start fails, and the caller must learn of
    // that through an exception.
    f.entry(f.system(), "gone.desktop", "Gone", "", f.folder.path.string() + "/bin/not-there");
    try {
        openApplication("gone", f.environment, f.windows);
        ADD_FAILURE();
    } catch (const AppOpenError& error) {
        EXPECT_EQ(error.code, AppOpenError::Code::couldNotStart);
    }
}

}  // namespace
}  // namespace vel
