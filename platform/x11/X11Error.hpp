#pragma once

#include "kit/base/Error.hpp"

namespace vel {

// What went wrong between this host and the X server. A lost connection is
// an ordinary error here, never a reason for the process to end: XCB reports
// it through every later call and the owner decides what stops.
class X11Error : public Error {
public:
    enum class Code {
        noDisplay,         // DISPLAY is not set
        cannotOpen,        // the display did not accept a connection
        connectionLost,    // the server went away or broke the connection
        missingExtension,  // an extension the caller needs is absent or too old
        requestFailed,     // the server refused a request
        unsupported,       // the server works in a way this host does not handle
    };

    X11Error(Code code, const std::string& description) : Error(description), code(code) {}
    static X11Error connectionLost() { return X11Error(Code::connectionLost, "X display connection lost"); }

    Code code;
};

}  // namespace vel
