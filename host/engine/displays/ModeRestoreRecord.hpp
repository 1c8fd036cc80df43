#pragma once

#include "kit/base/VelJSON.hpp"
#include "platform/display/DisplayModes.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vel {

// What must be undone for one output the host switched: a display mode
// outlives the process that set it, so this is written down before the
// switch and kept until the mode is back.
struct ModeRestoreEntry {
    std::string server;  // the display server the output belongs to
    std::string output;
    std::optional<OutputMode> previous;  // none: the host only added modes
    std::optional<OutputMode> applied;
    std::vector<OutputMode> created;  // modes the host made, to delete

    bool operator==(const ModeRestoreEntry&) const = default;
    Json toJSON() const;
    static ModeRestoreEntry fromJSON(const Json& json);
};

// Every output waiting for its mode back.
struct ModeRestoreRecord {
    std::vector<ModeRestoreEntry> entries;

    bool operator==(const ModeRestoreRecord&) const = default;
    Json toJSON() const;
    static ModeRestoreRecord fromJSON(const Json& json);
};

}  // namespace vel
