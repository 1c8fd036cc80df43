/*
 * Tests desktopExecArguments, which splits the Exec line of a desktop entry into the program and
 * its arguments. One table lists lines with the words they must give, the other lists lines that
 * must be refused with a certain error code. The context supplies the values for the field codes
 * %i, %c and %k.
 */
#include "platform/apps/DesktopExec.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

using Words = std::vector<std::string>;

const DesktopExecContext context{.icon = "accessories-text-editor", .name = "Text Editor",
                                 .entryPath = "/usr/share/applications/editor.desktop"};

TEST(DesktopExec, SplitsQuotesAndExpandsFieldCodes) {
    struct Case {
        const char* exec;
        Words words;
    };
    // These lines are as they stand after the entry file's own escapes have been read. Inside
    // quotes a backslash is dropped before a quote, backtick, dollar or backslash and kept before
    // other characters such as n. Quotes may begin in mid-word, so a"b c"d is one word, and an
    // inserted value is not split again: --title=%c stays one argument.
    const Case cases[] = {
        {"editor", {"editor"}},
        {"  editor   --new  ", {"editor", "--new"}},
        {"editor %U", {"editor"}},
        {"editor %f %F %u --x", {"editor", "--x"}},
        {"marker \"two words\" \"\\$HOME;touch x\"", {"marker", "two words", "$HOME;touch x"}},
        {"marker \"a \\\"q\\\" \\`b\\` \\\\ c\"", {"marker", "a \"q\" `b` \\ c"}},
        {"marker \"\"", {"marker", ""}},
        {"marker a\"b c\"d", {"marker", "ab cd"}},
        {"marker \"keep \\n as is\"", {"marker", "keep \\n as is"}},
        {"marker $HOME;ls|cat", {"marker", "$HOME;ls|cat"}},
        {"editor %i", {"editor", "--icon", "accessories-text-editor"}},
        {"editor --title=%c", {"editor", "--title=Text Editor"}},
        {"editor %k", {"editor", "/usr/share/applications/editor.desktop"}},
        {"editor 100%%", {"editor", "100%"}},
        {"editor %d %D %n %N %v %m", {"editor"}},
        {"/opt/My App/bin/app", {"/opt/My", "App/bin/app"}},
        {"\"/opt/My App/bin/app\" -x", {"/opt/My App/bin/app", "-x"}},
    };
    for (const auto& [exec, words] : cases) {
        EXPECT_EQ(desktopExecArguments(exec, context), words) << exec;
    }
    // An entry without an icon gives no "--icon" at all.
    EXPECT_EQ(desktopExecArguments("editor %i", {}), Words{"editor"});
}

TEST(DesktopExec, RefusesWhatItCannotReadExactly) {
    struct Case {
        const char* exec;
        DesktopExecError::Code code;
    };
    // A lone % at the end counts as an unknown code. %U leaves no word at all, and "" x has an
    // empty program name, so both are reported as empty although the line is not.
    const Case cases[] = {
        {"editor \"open", DesktopExecError::Code::openQuote},
        {"editor %x", DesktopExecError::Code::unknownFieldCode},
        {"editor --a=%z", DesktopExecError::Code::unknownFieldCode},
        {"editor 100%", DesktopExecError::Code::unknownFieldCode},
        {"", DesktopExecError::Code::empty},
        {"   ", DesktopExecError::Code::empty},
        {"%U", DesktopExecError::Code::empty},
        {"\"\" x", DesktopExecError::Code::empty},
    };
    for (const auto& [exec, code] : cases) {
        try {
            desktopExecArguments(exec, context);
            // Reached only when nothing was thrown; the loop then goes on with the next line.
            ADD_FAILURE() << "accepted " << exec;
        } catch (const DesktopExecError& error) {
            EXPECT_EQ(error.code, code) << exec;
            EXPECT_FALSE(error.description().empty());
        }
    }
}

}  // namespace
}  // namespace vel
