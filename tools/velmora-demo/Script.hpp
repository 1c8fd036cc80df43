#pragma once

#include "kit/base/Error.hpp"
#include "kit/base/Geometry.hpp"
#include "kit/protocol/messages/InputEvent.hpp"

#include <cstdint>
#include <istream>
#include <string>
#include <variant>
#include <vector>

namespace vel::tool {

struct OpenApp {
    std::string id;
};
struct Resize {
    Size size;
};
struct SetScreen {
    std::int64_t screen = 0;
};

// One line of a script: what happens, and when on the driver's clock.
struct Step {
    using Action = std::variant<std::vector<InputEvent>, OpenApp, Resize, SetScreen>;
    double at = 0;
    Action action;
};

// A line that is not a step; the description is "line N: why".
class ScriptError : public Error {
public:
    ScriptError(std::size_t line, const std::string& why)
        : Error("line " + std::to_string(line) + ": " + why), line(line) {}
    std::size_t line;
};

// The steps of a whole script, in order. `apps` are the identifiers `open`
// may name. Throws ScriptError at the first bad line, when a time runs
// backwards, or at an app that is not one of them.
std::vector<Step> parseScript(std::istream& in, const std::vector<std::string>& apps);

}  // namespace vel::tool
