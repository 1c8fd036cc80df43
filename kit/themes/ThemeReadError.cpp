/*
 * Turns the kind of a failed read and the path of the value into a JSONError with a code and a
 * sentence. The constructor derives both from the same kind, so they agree, and keeps kind and
 * path for callers that need more detail.
 */
#include "kit/themes/ThemeReadError.hpp"

namespace vel {
namespace {

JSONError::Code codeOf(ThemeReadError::Kind kind) {
    switch (kind) {
        case ThemeReadError::Kind::missingKey: return JSONError::Code::missingKey;
        // Null shares the code of a wrong type; kind and the message tell them apart.
        case ThemeReadError::Kind::nullValue:
        case ThemeReadError::Kind::wrongType: return JSONError::Code::wrongType;
        case ThemeReadError::Kind::unknownCase: return JSONError::Code::badValue;
    }
    return JSONError::Code::badValue;
}

std::string describe(ThemeReadError::Kind kind, const std::string& path) {
    const std::string where = path.empty() ? std::string("The value") : "The value of \"" + path + "\"";
    switch (kind) {
        case ThemeReadError::Kind::missingKey: return "The key \"" + path + "\" is missing.";
        case ThemeReadError::Kind::nullValue: return where + " is null.";
        // An empty path stands for the outermost value, which has to be an object.
        case ThemeReadError::Kind::wrongType:
            return path.empty() ? where + " is not an object." : where + " has the wrong type.";
        case ThemeReadError::Kind::unknownCase: return where + " is not one of its names.";
    }
    return where + " cannot be read.";
}

}  // namespace

// The base is built before the members, so describe() reads path before it is moved from.
ThemeReadError::ThemeReadError(Kind kind, std::string path)
    : JSONError(codeOf(kind), describe(kind, path)), kind(kind), path(std::move(path)) {}

std::string_view kindName(ThemeReadError::Kind kind) {
    switch (kind) {
        case ThemeReadError::Kind::missingKey: return "missingKey";
        case ThemeReadError::Kind::nullValue: return "nullValue";
        case ThemeReadError::Kind::wrongType: return "wrongType";
        case ThemeReadError::Kind::unknownCase: return "unknownCase";
    }
    return "unknown";
}

}  // namespace vel
