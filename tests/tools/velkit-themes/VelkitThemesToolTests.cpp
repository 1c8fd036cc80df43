/*
 * Runs the built themes tool as a child process and checks the lines it prints and the status it
 * ends with. Test files are written into a temporary folder, their contents often made from the
 * catalogue's own themes, so expectations follow the catalogue where they can. The statuses tell
 * three outcomes apart: 0 when all went well, 1 when the list was read but an element was wrong,
 * and 2 when there was no usable list or command.
 */
#include "kit/themes/Theme.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vel {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::TempFolder;

// The status is optional, so a run without one cannot equal any expected number.
struct Run {
    std::vector<std::string> lines;
    std::optional<int> status;
};

Run run(const std::vector<std::string>& arguments) {
    ChildProcess tool(VELKIT_THEMES_BINARY, arguments);
    Run result;
    // The output is read before the wait: a child that fills its pipe would otherwise block and
    // never end.
    result.lines = tool.drain(60s);
    result.status = tool.wait(60s);
    return result;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tool is started on it.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(VelkitThemesTool, dumpReadBackThroughAPipeIsTheSameCatalogue) {
    // The word after the -c script becomes $0, which hands the path to the shell without pasting
    // it into the command. The pipeline's status is that of `read`; a failing `dump` would show in
    // the lines instead.
    ChildProcess pipeline("/bin/sh", {"-c", "\"$0\" dump | \"$0\" read", VELKIT_THEMES_BINARY});
    const auto lines = pipeline.drain(60s);
    EXPECT_EQ(pipeline.wait(60s), 0);
    const auto all = Theme::all();
    ASSERT_EQ(lines.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(lines[i], "ok " + all[i].id + " same");
}

TEST(VelkitThemesTool, readNamesEveryElementsOutcome) {
    TempFolder folder;
    auto missing = Theme::graphite().toJSON();
    missing.erase("keyGap");
    auto changed = Theme::lisa();
    changed.keyGap = 0.2;
    auto mine = Theme::lisa();
    mine.id = "my-look";
    auto badColour = Theme::lisa().toJSON();
    badColour["bezel"]["a"] = nullptr;
    // Good and bad elements are mixed so that reading has to go on after an error. The errors sit
    // at 0, 1 and 4, and the last element is an untouched theme that must still be reported.
    const Json list{missing, "not a look", changed.toJSON(), mine.toJSON(), badColour, Theme::lisa().toJSON()};
    writeFile(folder.path / "looks.json", VelJSON::dump(list));

    const auto result = run({"read", (folder.path / "looks.json").string()});
    EXPECT_EQ(result.status, 1);
    // Errors are named by position, because a broken element may have no id, followed by the kind
    // and the path to the fault; a dash fills in when the element as a whole is wrong.
    EXPECT_EQ(result.lines, (std::vector<std::string>{"error 0 missingKey keyGap", "error 1 wrongType -",
                                                      "ok lisa changed", "ok my-look new", "error 4 nullValue bezel.a",
                                                      "ok lisa same"}));

    // An id is the file's own text: a line feed in it cannot forge a line.
    auto forged = Theme::lisa();
    forged.id = "mine\nok lisa same";
    writeFile(folder.path / "forged.json", VelJSON::dump(Json{forged.toJSON()}));
    const auto escaped = run({"read", (folder.path / "forged.json").string()});
    EXPECT_EQ(escaped.status, 0);
    EXPECT_EQ(escaped.lines, (std::vector<std::string>{"ok mine\\nok lisa same new"}));

    writeFile(folder.path / "empty.json", "[]");
    EXPECT_EQ(run({"read", (folder.path / "empty.json").string()}).status, 0);
    // Unlike a wrong element, text that is no list yields no lines at all and a status of its own,
    // even when it is valid JSON, as {} is.
    for (const char* notAList : {"{}", "[1,", ""}) {
        writeFile(folder.path / "bad.json", notAList);
        const auto bad = run({"read", (folder.path / "bad.json").string()});
        EXPECT_EQ(bad.status, 2) << notAList;
        EXPECT_TRUE(bad.lines.empty());
    }
    EXPECT_EQ(run({"read", (folder.path / "absent.json").string()}).status, 2);
}

TEST(VelkitThemesTool, namedAndGroups) {
    const auto named = run({"named", "platinum", "Space Black", "c64", ""});
    EXPECT_EQ(named.status, 0);
    // One line for each argument, in order. A name need not be an id: "platinum" gives macintosh
    // and "Space Black" gives graphite, while c64 is already an id and stays.
    EXPECT_EQ(named.lines, (std::vector<std::string>{"macintosh", "graphite", "c64", "graphite"}));

    const auto groups = run({"groups"});
    EXPECT_EQ(groups.status, 0);
    // Must stop the test on failure, since the lines below index into the list. Adding a group
    // changes this count and may shift index 15.
    ASSERT_EQ(groups.lines.size(), 25u);
    EXPECT_EQ(groups.lines.front(), "MacBook Pro\t2021\u2013today\tlaptops\tspace-black,graphite,pro-silver");
    EXPECT_EQ(groups.lines[15], "iMac G3\t1998\u20132001\tclassics\tbondi-blue,strawberry,grape,lime");
    EXPECT_EQ(groups.lines.back(), "ZX Spectrum\t1982\tclassics\tzx-spectrum");

    EXPECT_EQ(run({}).status, 2);
    EXPECT_EQ(run({"named"}).status, 2);
}

TEST(VelkitThemesTool, swatchesWritesAPicture) {
    TempFolder folder;
    const auto path = folder.path / "sheet.png";
    // No display is needed: the tool picks the offscreen platform itself.
    ChildProcess tool(VELKIT_THEMES_BINARY, {"swatches", path.string()}, {{"DISPLAY", ""}});
    tool.drain(120s);
    ASSERT_EQ(tool.wait(120s), 0);
    std::ifstream file(path, std::ios::binary);
    // Filled with zero bytes, so a file too short to give eight bytes fails the comparison below.
    std::string signature(8, '\0');
    file.read(signature.data(), 8);
    EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
    // A header alone would pass the signature check; the size shows that there is a picture behind
    // it.
    EXPECT_GT(std::filesystem::file_size(path), 100'000u);
}

}  // namespace
}  // namespace vel
