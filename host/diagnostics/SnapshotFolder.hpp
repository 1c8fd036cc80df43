#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>

namespace vel {

// A snapshot option draws pictures into a folder. It did its job only when
// the folder could be made and at least one picture in it is new or
// changed afterwards; anything else ends with status 1 and one line on
// `err` that says why, so a script never takes an empty folder for success.
// `draw` gives its own status, which stands when it is not 0. `what` names
// the snapshot in that line ("--room-snapshot").
int drawIntoFolder(const std::string& what, const std::filesystem::path& folder, const std::function<int()>& draw,
                   std::ostream& err);

}  // namespace vel
