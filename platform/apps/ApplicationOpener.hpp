#pragma once

#include "kit/base/Error.hpp"
#include "platform/apps/AppWindows.hpp"
#include "platform/apps/DesktopEnvironment.hpp"

#include <string>
#include <string_view>

namespace vel {

// Why an application was not opened.
class AppOpenError : public Error {
public:
    enum class Code { notListed = 1, refused, couldNotStart };

    AppOpenError(Code code, const std::string& description) : Error(description), code(code) {}

    Code code;
};

enum class AppOpening { started, activated };

// Opens the listed application with exactly this id, looked up in a fresh
// scan: an open window of it is brought forward, else its command line
// starts (never through a shell; Terminal entries under
// x-terminal-emulator -e), in its Path or the home folder. Any text that is
// not a listed id opens nothing. Blocking: call it off the queues others
// wait on. Throws AppOpenError.
AppOpening openApplication(std::string_view id, const DesktopEnvironment& environment, AppWindows& windows);

}  // namespace vel
