/*
 * Parses and writes JSON text and builds the errors for both the parser and the typed readers.
 * Parsing first measures nesting on the raw bytes, then hands the text to the library and turns
 * its exceptions into JSONError.
 */
#include "kit/base/VelJSON.hpp"

namespace vel {

namespace json_detail {

void fail(JSONError::Code code, std::string_view key, std::string_view what) {
    // An empty key stands for a value without a name, such as the top-level one.
    std::string text = key.empty() ? std::string("The value") : "The value of \"" + std::string(key) + "\"";
    throw JSONError(code, text + " " + std::string(what) + ".");
}

void wrongType(std::string_view key, std::string_view expected) {
    fail(JSONError::Code::wrongType, key, "is not " + std::string(expected));
}

}  // namespace json_detail

namespace VelJSON {

namespace {

// Depth of the deepest array or object, counted outside strings.
bool deeperThan(ByteSpan bytes, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (auto b : bytes) {
        if (inString) {
            if (escaped) escaped = false;
            else if (b == '\\') escaped = true;
            else if (b == '"') inString = false;
            continue;
        }
        switch (b) {
            case '"': inString = true; break;
            case '[': case '{':
                // With a limit of 2, "[[1]]" passes and "[[[" is refused at its third bracket.
                if (++depth > limit) return true;
                break;
            case ']': case '}': --depth; break;
            default: break;
        }
    }
    return false;
}

}  // namespace

Json parse(ByteSpan bytes) {
    if (deeperThan(bytes, maxDepth))
        throw JSONError(JSONError::Code::tooDeep, "The JSON text is nested too deeply.");
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& error) {
        throw JSONError(JSONError::Code::invalidText, std::string("The JSON text is not valid: ") + error.what());
    }
}

std::string dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace VelJSON

}  // namespace vel
