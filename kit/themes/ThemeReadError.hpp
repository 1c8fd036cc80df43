#pragma once

#include "kit/base/VelJSON.hpp"

#include <string>
#include <string_view>

namespace vel {

// Why a stored look (or a colour, or a lid style) could not be read: what
// went wrong and where. The path joins the keys with "." ("bezel.a"); it is
// empty when the value itself is not an object. It is a JSONError, so code
// that reads looks inside other payloads sees the usual failure.
class ThemeReadError : public JSONError {
public:
    enum class Kind { missingKey, nullValue, wrongType, unknownCase };

    ThemeReadError(Kind kind, std::string path);

    Kind kind;
    std::string path;
};

// "missingKey", "nullValue", "wrongType" or "unknownCase".
std::string_view kindName(ThemeReadError::Kind kind);

}  // namespace vel
