#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vel::tool {

// The text commands of velkit-themes. Each writes its result to `out`,
// messages to `err`, and returns the process status.

// The looks of the catalogue, in order, as one JSON array of stored looks.
int dumpCatalogue(std::ostream& out);
// One line per element of a JSON array of stored looks: "ok <id> same",
// "ok <id> changed", "ok <id> new", or "error <index> <kind> <path>".
// 0 when every element read, 1 otherwise, 2 when the text is no JSON array.
int readLooks(std::istream& in, std::ostream& out, std::ostream& err);
// The identifier of the look each text names.
int printNamed(const std::vector<std::string>& texts, std::ostream& out);
// One line per group: title, years, collection, identifiers, tab-separated.
int printGroups(std::ostream& out);

}  // namespace vel::tool
