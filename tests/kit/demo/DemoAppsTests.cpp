/*
 * Drives the demo desktop's launcher and its code mode, reading the state as snapshots taken
 * before and after an action. The difference in revision tells whether an action counted as a
 * change, and the hand-moved clock makes recorded times exact. The code mode is process-wide while
 * a desktop is laid out when it is built, so tests that need the matching layout switch it through
 * setCodeMode, which replaces the desktop. Where the flag is set directly, the existing desktop
 * and its text stay in place.
 */
#include "tests/kit/demo/DemoFixture.hpp"

#include <algorithm>

namespace vel::testing {
namespace {

using DemoApps = DemoFixture;

// Keeps the list's order, which the callers compare too. The version check runs along the way and
// names the app that fails.
std::vector<std::string> ids(const std::vector<MacApp>& apps) {
    std::vector<std::string> out;
    for (const auto& app : apps) {
        EXPECT_EQ(app.version, "1") << app.id;
        out.push_back(app.id);
    }
    return out;
}

TEST_F(DemoApps, launcherListsSevenAppsAndCodeTakesWritersPlace) {
    const std::vector<std::string> rest{"velmora.demo.weather", "velmora.demo.chat",     "velmora.demo.gallery",
                                        "velmora.demo.music",   "velmora.demo.settings", "velmora.demo.terminal"};
    auto ordinary = rest;
    ordinary.insert(ordinary.begin(), "velmora.demo.writer");
    EXPECT_EQ(ids(DemoDesktop::launcherApps()), ordinary);
    EXPECT_EQ(DemoDesktop::launcherApps()[0].name, "Writer");
    EXPECT_EQ(DemoDesktop::launcherApps()[6].name, "Terminal");

    // The flag alone is enough here: the list is asked for again from the class, not from a
    // desktop that was laid out earlier.
    DemoDesktop::codeMode = true;
    auto code = rest;
    code.insert(code.begin(), "velmora.demo.code");
    EXPECT_EQ(ids(DemoDesktop::launcherApps()), code);
    EXPECT_EQ(DemoDesktop::launcherApps()[0].name, "Code");
}

TEST_F(DemoApps, openingAnAppOnlyToastsItsName) {
    // Seven differs from the fixture's starting time of 100, so the toast's stamp must come from
    // this clock at the moment of opening.
    clock = 7;
    auto before = state();
    desk->openApp("velmora.demo.weather");
    auto after = state();
    EXPECT_EQ(after.toast, (DemoDesktop::Toast{"Opened Weather", 7}));
    EXPECT_EQ(after.revision, before.revision + 1);
    EXPECT_EQ(after.front, before.front);
    desk->openApp("velmora.demo.terminal");
    EXPECT_EQ(toast(), "Opened Terminal");
    // With code mode off the terminal is an app like the others: a toast, and no replay time.
    EXPECT_FALSE(state().terminalShownAt);

    // The app's name goes in literally, wherever the translation puts it.
    VelText::translate = [](const std::string& t) { return t == "Opened %@" ? "%@ ist offen (%d%s)" : t; };
    desk->openApp("velmora.demo.music");
    EXPECT_EQ(toast(), "Music ist offen (%d%s)");

    before = state();
    // An id must match a listed one exactly. The code app is not listed in this mode, the second
    // id differs by one capital, and the last two belong to no entry, so none of them may touch
    // the revision or the old toast.
    for (const char* id : {"velmora.demo.code", "velmora.demo.Weather", "", "com.example.other"}) desk->openApp(id);
    after = state();
    EXPECT_EQ(after.revision, before.revision);
    EXPECT_EQ(after.toast, before.toast);
}

using DemoCodeMode = DemoFixture;

TEST_F(DemoCodeMode, theSampleFileHasItsShape) {
    const auto& head = DemoDesktop::codeSampleHead;
    const auto& tail = DemoDesktop::codeSampleTail;
    EXPECT_EQ(head.size(), 273u);
    // With plain ASCII throughout, the byte count above is also the character count. Testing both
    // ends rejects other bytes whether char is signed or not.
    EXPECT_TRUE(std::all_of(head.begin(), head.end(), [](char c) { return c > 0 && c < 0x7F; }));
    EXPECT_EQ(std::count(head.begin(), head.end(), '\n'), 10);  // 11 lines, no break after the last
    const auto last = head.substr(head.rfind('\n') + 1);
    EXPECT_EQ(last, "            .navigationTitle(\"Weather\")");
    // The line breaks on both sides pin the whole line, so its indentation is checked as well.
    EXPECT_NE(head.find("\n            List(forecast.days) { day in\n"), std::string::npos);
    EXPECT_NE(head.find("\n    @State private var forecast = Forecast.sample\n"), std::string::npos);
    for (std::size_t at = 0; at < head.size(); at = head.find('\n', at) + 1) {
        const auto indent = head.find_first_not_of(' ', at) - at;
        EXPECT_EQ(indent % 4, 0u) << head.substr(at, 20);
        // Needed to end the loop: on the last line find gives npos, and npos + 1 wraps to 0, which
        // would start again at the top.
        if (head.find('\n', at) == std::string::npos) break;
    }
    EXPECT_EQ(tail.size(), 50u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(tail.rfind("\n        }\n    }\n}\n\n", 0), 0u);
}

TEST_F(DemoCodeMode, launcherRaisesTheEditorOrReplaysTheTerminal) {
    setCodeMode(true);
    clock = 30;
    auto before = state();
    desk->openApp("velmora.demo.terminal");
    auto after = state();
    EXPECT_EQ(after.front, 1);
    EXPECT_EQ(after.terminalShownAt, 30);
    EXPECT_FALSE(after.toast);
    EXPECT_EQ(after.revision, before.revision + 1);
    // The replay lasts 4.2 seconds from its start at 30: its age is 4.19 here and has reached the
    // limit at 34.2.
    clock = 34.19;
    EXPECT_TRUE(desk->isAnimating());
    clock = 34.2;
    EXPECT_FALSE(desk->isAnimating());

    desk->openApp("velmora.demo.code");
    after = state();
    EXPECT_EQ(after.front, 0);
    EXPECT_EQ(after.terminalShownAt, 30);  // raising the editor keeps the replay's time
    EXPECT_FALSE(after.toast);

    before = state();
    // Writer is not listed in code mode, so its id is ignored, while Chat still toasts as usual.
    desk->openApp("velmora.demo.writer");
    EXPECT_EQ(state().revision, before.revision);
    desk->openApp("velmora.demo.chat");
    EXPECT_EQ(toast(), "Opened Chat");

    // Refuses an app that has no window in code mode and changes nothing: the one added revision
    // is Chat's toast from above.
    EXPECT_FALSE(desk->openCodeApp("velmora.demo.chat"));
    EXPECT_EQ(state().revision, before.revision + 1);
}

TEST_F(DemoCodeMode, typingFollowsTheIndentationOfItsLine) {
    setCodeMode(true);
    // Typing starts on the line after the navigation title (twelve spaces).
    press(K::returnKey);
    EXPECT_EQ(desk->text(), "\n            ");
    text(".toolbar {");
    // A line ending in an opening brace adds four spaces to its own indentation, here 12 + 4 = 16.
    text("\n");
    EXPECT_EQ(desk->text(), "\n            .toolbar {\n                ");
    text("}");  // sixteen spaces: one level out
    EXPECT_EQ(desk->text(), "\n            .toolbar {\n            }");

    struct Case {
        std::string before, typed, after;
    };
    // A lone closing brace removes four spaces if the line holds nothing but spaces and has at
    // least four, so eight become four and two stay two. A lone line break repeats the leading
    // spaces and adds four after an opening brace: two become six. A tab does not count as
    // indentation, and text on the title's line starts from its twelve, giving sixteen.
    const std::vector<Case> cases{
        {"\n        ", "}", "\n    }"},
        {"\n  ", "}", "\n  }"},
        {"\n    ", "}", "\n}"},
        {"\n    x ", "}", "\n    x }"},
        {"", "}", "}"},  // on the navigation title's line
        {"if a {", "\n", "if a {\n                "},
        {"\n  {", "\n", "\n  {\n      "},
        {"\n\t{", "\n", "\n\t{\n    "},
        {"\n    ", "\n", "\n    \n    "},
        {"\n        ", "}\n", "\n        }\n"},  // several characters pass unchanged
        {"\n", "\t", "\n\t"},
    };
    for (const auto& c : cases) {
        press({K::command}, K::deleteKey);
        if (!c.before.empty()) {
            // A starting text of one line break would otherwise gain twelve spaces by itself.
            // Setting the flag without a rebuild keeps the desktop being tested.
            DemoDesktop::codeMode = false;  // put the starting text in as it is
            text(c.before);
            DemoDesktop::codeMode = true;
        }
        text(c.typed);
        EXPECT_EQ(desk->text(), c.after) << "typing " << c.typed << " after [" << c.before << "]";
    }

    // Typing over a selection starts from an empty text.
    text("\n        ");
    press({K::command}, K::a);
    text("}");
    EXPECT_EQ(desk->text(), "}");
}

TEST_F(DemoCodeMode, mirrorCopiesTheTextFrontAndTerminalOnly) {
    setCodeMode(true);
    DemoDesktop other;
    other.now = [] { return 12.0; };
    other.handle(InputEvent::Text{"let x = 1"});
    other.openApp("velmora.demo.terminal");
    // The volume and pointer now differ from those of the receiving desktop, and an indicator is
    // up, so copying any of them would show below.
    other.handle(InputEvent::Media{MediaKey::volumeUp, true});
    other.handle(InputEvent::MoveTo{0, 0});

    lock();
    const auto before = state();
    desk->mirror(other);
    const auto after = state();
    EXPECT_EQ(after.text, "let x = 1");
    EXPECT_EQ(after.front, 1);
    // The replay keeps the other desktop's time of 12, although this one's clock stands at 100.
    EXPECT_EQ(after.terminalShownAt, 12.0);
    EXPECT_EQ(after.revision, before.revision + 1);
    EXPECT_TRUE(after.locked);
    EXPECT_EQ(after.volume, before.volume);
    EXPECT_EQ(after.pointer, before.pointer);
    EXPECT_EQ(after.hud, before.hud);
}

}  // namespace
}  // namespace vel::testing
