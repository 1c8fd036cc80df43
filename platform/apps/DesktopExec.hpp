#pragma once

#include "kit/base/Error.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vel {

// Why an entry's command line cannot be run as written.
class DesktopExecError : public Error {
public:
    enum class Code { empty = 1, openQuote, unknownFieldCode };

    DesktopExecError(Code code, const std::string& description) : Error(description), code(code) {}

    Code code;
};

// What the field codes of an Exec line stand for when an application is
// opened with no files.
struct DesktopExecContext {
    std::string icon;       // the entry's Icon, or empty
    std::string name;       // its (localized) Name
    std::string entryPath;  // where the entry file lies
};

// The argument vector of an `Exec=` value whose string escapes are already
// resolved (DesktopEntry::string): split at unquoted blanks, double quotes
// grouping with \" \` \$ \\ escaped inside them, and the field codes
// expanded (%f %F %u %U: nothing; %i: "--icon" and the icon; %c: the name;
// %k: the entry's path; %%: "%"; the deprecated %d %D %n %N %v %m: nothing).
// The words are handed to the program as they are: nothing here is ever
// read by a shell. Throws DesktopExecError for an open quote, any other
// field code, or a line without a program.
std::vector<std::string> desktopExecArguments(std::string_view exec, const DesktopExecContext& context);

}  // namespace vel
