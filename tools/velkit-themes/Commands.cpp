/*
 * Runs the text commands over the theme catalogue: dump it as JSON, check stored looks against it,
 * resolve names and list groups. Each function takes its streams as arguments and keeps no state
 * between calls. Theme does the reading and the lookups, and the number returned is the process
 * status.
 */
#include "Commands.hpp"

#include "kit/base/Log.hpp"
#include "kit/themes/Theme.hpp"

#include <iostream>
#include <iterator>

namespace vel::tool {

int dumpCatalogue(std::ostream& out) {
    Json list = Json::array();
    for (const auto& look : Theme::all()) list.push_back(look.toJSON());
    // Invalid UTF-8 in a look's text is replaced in the output; the default handler would throw in
    // the middle of the dump.
    out << list.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    return 0;
}

int readLooks(std::istream& in, std::ostream& out, std::ostream& err) {
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Json list;
    try {
        list = VelJSON::parse(bytesOf(text));
    } catch (const JSONError& error) {
        err << "velkit-themes: " << Log::escaped(error.description()) << '\n';
        return 2;
    }
    if (!list.is_array()) {
        err << "velkit-themes: the text is not a JSON array of looks.\n";
        return 2;
    }
    const auto catalogue = Theme::all();
    int status = 0;
    std::size_t index = 0;
    for (const auto& element : list) {
        try {
            const auto look = Theme::fromJSON(element);
            const char* verdict = "new";
            // Stays "new" unless an identifier matches; only then does a full comparison decide
            // between "same" and "changed".
            for (const auto& known : catalogue) {
                if (known.id != look.id) continue;
                verdict = known == look ? "same" : "changed";
                break;
            }
            // The file's own text, made safe for one line, as the log does.
            out << "ok " << Log::escaped(look.id) << ' ' << verdict << '\n';
        } catch (const ThemeReadError& error) {
            out << "error " << index << ' ' << kindName(error.kind) << ' '
                << (error.path.empty() ? "-" : Log::escaped(error.path)) << '\n';
            status = 1;
        }
        // Good elements count too, so the index in an error line, from 0, is the place in the
        // array.
        ++index;
    }
    return status;
}

int printNamed(const std::vector<std::string>& texts, std::ostream& out) {
    for (const auto& text : texts) out << Theme::named(text).id << '\n';
    return 0;
}

int printGroups(std::ostream& out) {
    for (const auto& group : Theme::groups()) {
        out << group.title << '\t' << group.years << '\t' << rawValue(group.collection) << '\t';
        for (std::size_t i = 0; i < group.themes.size(); ++i) out << (i ? "," : "") << group.themes[i].id;
        out << '\n';
    }
    return 0;
}

}  // namespace vel::tool
