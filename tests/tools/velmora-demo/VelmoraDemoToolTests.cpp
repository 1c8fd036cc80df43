/*
 * Runs the demo tool on scripts, sizes and scenes and checks the state it prints as JSON, the PNG
 * it writes and its messages. runDemo starts the binary with its three standard streams tied to
 * files in the test's folder and returns their contents with the exit status; stateOf then insists
 * on a clean run and parses the output. Status 2 stands for input the tool rejects and 1 for a
 * frame it cannot make or write, and both come with a reason on standard error.
 */
#include "kit/base/Bytes.hpp"
#include "kit/base/VelJSON.hpp"
#include "tests/support/ExecPlan.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace vel::testing {
namespace {

struct Run {
    // Stays -1 for a tool that did not exit by itself, for example one ended by a signal.
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Runs the tool to its end with its output and errors kept apart; `input`
// becomes its standard input.
Run runDemo(const TempFolder& folder, const std::vector<std::string>& arguments, const std::string& input = "") {
    const auto inPath = folder.path / "stdin", outPath = folder.path / "stdout", errPath = folder.path / "stderr";
    // Written and closed before the fork, so the child finds the whole input.
    std::ofstream(inPath) << input;
    std::vector<std::string> command{VELMORA_DEMO_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Built before the fork, which leaves the child only the opening and redirecting of files
    // before it runs the plan.
    const ExecPlan plan(command);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        // Truncating matters because a test may run the tool several times in one folder: without
        // it, the tail of a longer earlier output would stay behind.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // program. 127 is none of the statuses the tests expect from the tool.
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        plan.exec();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Read only after waitpid has returned, when the tool can write no more.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, contents(outPath), contents(errPath)};
}

Json stateOf(const Run& run) {
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
    // one.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return VelJSON::parse(bytesOf(run.out));
}

TEST(VelmoraDemoTool, printsTheStateAfterAScript) {
    TempFolder folder;
    const auto script = folder.path / "steps";
    std::ofstream(script) << "# typing, a shortcut, then the lock\n"
                             "0 text \"Hello, w\\u00f6rld\"\n"
                             "\n"
                             "0.5   press 55 6\n"
                             "1 key 36 down\n"
                             "1 key 36 up\n"
                             "1.5 media volumeUp\n"
                             "2 press 59 55 12\n"
                             "3 moveTo 1 1\n";
    const auto state = stateOf(runDemo(folder, {"--state", "--script", script.string()}));
    EXPECT_EQ(state["text"], "Hello, wörld\n");
    EXPECT_EQ(state["locked"], true);
    // Ages count back from the end of the script at 3 s: the shortcut at 0.5 is 2.5 old, and the
    // volume change at 1.5 is 1.5 old.
    EXPECT_EQ(state["toast"], (Json{{"text", "⌘Z  Undo"}, {"age", 2.5}}));
    EXPECT_EQ(state["logicalWidth"], 1440.0);
    // moveTo 1 1 is the far corner, and the pointer is held to the last point inside 1440 by 900.
    EXPECT_EQ(state["pointer"], Json::array({1439.0, 899.0}));
    EXPECT_EQ(state["volume"], 0.5625);
    EXPECT_EQ(state["hud"], (Json{{"kind", "volume"}, {"level", 0.5625}, {"age", 1.5}}));
    // The resize at 0, text, toast, Return, volume, lock, move.
    EXPECT_EQ(state["revision"], 7);
    EXPECT_EQ(state["isAnimating"], true);
    EXPECT_EQ(state["launcherApps"].size(), 7u);
    EXPECT_EQ(state["windows"].size(), 2u);

    // Earlier, from standard input: the steps after --at have not happened.
    const auto earlier = stateOf(runDemo(folder, {"--state", "--script", "-", "--at", "1.5"}, contents(script)));
    EXPECT_EQ(earlier["locked"], false);
    EXPECT_EQ(earlier["toast"]["age"], 1.0);
    // Age 0 shows that a step falling exactly on the --at time is still carried out. The revision
    // is 5 because the lock and the move are left out.
    EXPECT_EQ(earlier["hud"]["age"], 0.0);
    EXPECT_EQ(earlier["revision"], 5);
}

TEST(VelmoraDemoTool, codeModeAndItsOptions) {
    TempFolder folder;
    const auto state = stateOf(runDemo(folder, {"--state", "--code-mode", "--size", "900x1200", "--at", "2", "--script", "-"},
                                       "0 open velmora.demo.terminal\n0.5 screen 1\n0.5 text \"\\n\"\n"));
    // The size, the mode and the time come from the options, the rest from the steps. The terminal
    // is opened at 0, so its age equals --at.
    EXPECT_EQ(state["codeMode"], true);
    EXPECT_EQ(state["launcherApps"][0]["name"], "Code");
    EXPECT_EQ(state["logicalWidth"], 900.0);
    EXPECT_EQ(state["terminalAge"], 2.0);
    EXPECT_EQ(state["screen"], 1);
    EXPECT_EQ(state["front"], 0);
    // The script sends only a line feed; in code mode the editor adds the indentation after it.
    EXPECT_EQ(state["text"], "\n            ");
    EXPECT_EQ(state["isAnimating"], true);
}

TEST(VelmoraDemoTool, aBadLineOrOptionGivesStatusTwoAndNoOutput) {
    TempFolder folder;
    const std::vector<std::pair<std::string, std::string>> scripts{
        {"0 key 0 down\n\n# fine so far\n1 key 0 sideways\n", "line 4: "},
        {"1 text \"a\"\n0.5 text \"b\"\n", "line 2: "},
        {"-1 releaseAll\n", "line 1: "},
        {"x releaseAll\n", "line 1: "},
        {"nan releaseAll\n", "line 1: "},
        {"0 key 65536 down\n", "line 1: "},
        {"0 press\n", "line 1: "},
        {"0 media louder\n", "line 1: "},
        {"0 text hello\n", "line 1: "},
        {"0 text \"a\" \"b\"\n", "line 1: "},
        {"0 moveTo 0.5\n", "line 1: "},
        {"0 moveBy 1e39 0\n", "line 1: "},
        {"0 button left down now\n", "line 1: "},
        {"0 button back down\n", "line 1: "},
        {"0 resize 10 inf\n", "line 1: "},
        {"0 screen one\n", "line 1: "},
        {"0 open\n", "line 1: "},
        // Only the launcher's own apps open; any other name is a typo.
        {"0 releaseAll\n0.5 open velmora.demo.writter\n",
         "line 2: no app velmora.demo.writter; the apps are velmora.demo.writer, "},
        {"0\n", "line 1: "},
        {"0 teleport\n", "line 1: "},
    };
    for (const auto& [script, prefix] : scripts) {
        const auto run = runDemo(folder, {"--state", "--script", "-"}, script);
        EXPECT_EQ(run.status, 2) << script;
        EXPECT_EQ(run.err.rfind("velmora-demo: " + prefix, 0), 0u) << script << run.err;
        // Nothing is printed even when the lines before the bad one were good.
        EXPECT_EQ(run.out, "") << script;
    }
    // Besides malformed values, these cover combinations: a script with neither --state nor --out
    // to produce anything, and a scene given together with a script.
    const std::vector<std::vector<std::string>> options{
        {"--state", "--at", "-1"}, {"--state", "--size", "0x900"}, {"--state", "--size", "1440"},
        {"--state", "--frobnicate"}, {"--state", "--script"},      {"--state", "--script", (folder.path / "none").string()},
        {"--script", "-"}, {"--out", (folder.path / "f.png").string(), "--scene", "sunset"},
        {"--state", "--scene", "desktop", "--script", "-"},
    };
    for (const auto& arguments : options) {
        const auto run = runDemo(folder, arguments);
        EXPECT_EQ(run.status, 2) << arguments[1];
        EXPECT_EQ(run.err.rfind("velmora-demo: ", 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// Width and height from a PNG's header, or zeros when it is not one.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::string& png) {
    // The length is checked first, since the height ends at byte 23. A PNG starts with 8 signature
    // bytes, then the first chunk's 4-byte length and its type at 12, so the width is at 16 and
    // the height at 20.
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
    const auto be = [&](std::size_t at) {
        std::uint32_t v = 0;
        // PNG numbers are big-endian. The cast keeps bytes from 0x80 up from being sign-extended
        // over the rest: 900 is stored as 0, 0, 3, 132 and read back as 3 × 256 + 132.
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    return {be(16), be(20)};
}

TEST(VelmoraDemoTool, paintsTheFrameIntoAPNG) {
    TempFolder folder;
    const auto out = folder.path / "frame.png";
    // One run can both paint and print: the state goes to standard output and the picture to its
    // own file.
    const auto run = runDemo(folder, {"--out", out.string(), "--size", "900x1200", "--script", "-", "--state"},
                             "0 text \"hi\"\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(pngSize(contents(out)), (std::pair<std::uint32_t, std::uint32_t>{900, 1200}));
    EXPECT_EQ(VelJSON::parse(bytesOf(run.out))["text"], "hi");

    // A built-in scene, replacing the frame written before.
    const auto scene = runDemo(folder, {"--out", out.string(), "--scene", "typing"});
    ASSERT_EQ(scene.status, 0) << scene.err;
    EXPECT_EQ(scene.out, "");
    // Without --size the frame is 2880 by 1800, and without --state nothing is printed.
    EXPECT_EQ(pngSize(contents(out)), (std::pair<std::uint32_t, std::uint32_t>{2880, 1800}));

    // A code-mode scene turns code mode on by itself.
    const auto code = runDemo(folder, {"--state", "--out", out.string(), "--scene", "terminal", "--size", "720x450"});
    ASSERT_EQ(code.status, 0) << code.err;
    EXPECT_EQ(VelJSON::parse(bytesOf(code.out))["codeMode"], true);
    EXPECT_EQ(pngSize(contents(out)), (std::pair<std::uint32_t, std::uint32_t>{720, 450}));
}

TEST(VelmoraDemoTool, aFrameThatCannotBeWrittenOrMadeEndsWithStatusOneAndTheReason) {
    TempFolder folder;
    // The folder in between does not exist, and the tool must report that and not create it. The
    // small size keeps the painting cheap.
    const auto nowhere = folder.path / "missing" / "frame.png";
    const auto run = runDemo(folder, {"--out", nowhere.string(), "--size", "90x60"});
    EXPECT_EQ(run.status, 1);
    // Searched for rather than compared whole, so that further detail may follow the path.
    EXPECT_NE(run.err.find("velmora-demo: cannot write " + nowhere.string()), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(nowhere));

    // 1.2 billion pixels would take 4.8 GB before the encoder starts.
    const auto huge = folder.path / "huge.png";
    const auto big = runDemo(folder, {"--out", huge.string(), "--size", "40000x30000"});
    EXPECT_EQ(big.status, 1);
    EXPECT_EQ(big.err, "velmora-demo: cannot paint a 40000x30000 frame: at most 64 million pixels\n");
    // The refusal comes without leaving an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(huge));
}

TEST(VelmoraDemoTool, helpPrintsTheUsage) {
    TempFolder folder;
    for (const char* help : {"--help", "-h"}) {
        // Help is asked for after another option and still wins: the usage goes to standard
        // output, as a result and not an error.
        const auto run = runDemo(folder, {"--state", help});
        EXPECT_EQ(run.status, 0) << help;
        EXPECT_EQ(run.out.rfind("usage: velmora-demo ", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
}  // namespace vel::testing
