/*
 * Converts restore entries to JSON and back for the ledger's file. RecordedMode gives OutputMode
 * the toJSON() and fromJSON() pair it is stored with, while recorded() and unrecorded() wrap and
 * unwrap the optional modes. Each key is spelled once in a writer and once in a reader, and the
 * two must change together, or records from an earlier run no longer decode.
 */
#include "host/engine/displays/ModeRestoreRecord.hpp"

namespace vel {

namespace {

// A mode is written with the timing values that identify it, so a restore
// can tell whether the output still shows it.
struct RecordedMode {
    OutputMode mode;

    Json toJSON() const {
        return JsonObjectWriter()
            .set("id", mode.id)
            .set("name", mode.name)
            .set("width", mode.width)
            .set("height", mode.height)
            .set("refreshRate", mode.refreshRate)
            .take();
    }
    static RecordedMode fromJSON(const Json& json) {
        JsonObjectReader r(json);
        // The last value is not stored: a mode that had false there comes back with true.
        return {OutputMode{r.required<std::uint32_t>("id"), r.required<std::string>("name"),
                           r.required<std::int64_t>("width"), r.required<std::int64_t>("height"),
                           r.required<double>("refreshRate"), true}};
    }
};

// None has to stay none, since undo() takes a missing previous mode to mean that there is nothing
// to switch back to.
std::optional<RecordedMode> recorded(const std::optional<OutputMode>& mode) {
    if (!mode) return std::nullopt;
    return RecordedMode{*mode};
}

std::optional<OutputMode> unrecorded(const std::optional<RecordedMode>& mode) {
    if (!mode) return std::nullopt;
    return mode->mode;
}

}  // namespace

Json ModeRestoreEntry::toJSON() const {
    std::vector<RecordedMode> made;
    for (const auto& mode : created) made.push_back({mode});
    return JsonObjectWriter()
        .set("server", server)
        .set("output", output)
        .set("previous", recorded(previous))
        .set("applied", recorded(applied))
        .set("created", made)
        .take();
}

ModeRestoreEntry ModeRestoreEntry::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    ModeRestoreEntry entry;
    entry.server = r.required<std::string>("server");
    entry.output = r.required<std::string>("output");
    // The previous and applied modes may be absent, but `created` must be there, if only as an
    // empty list.
    entry.previous = unrecorded(r.optional<RecordedMode>("previous"));
    entry.applied = unrecorded(r.optional<RecordedMode>("applied"));
    for (const auto& mode : r.required<std::vector<RecordedMode>>("created")) entry.created.push_back(mode.mode);
    return entry;
}

Json ModeRestoreRecord::toJSON() const { return JsonObjectWriter().set("entries", entries).take(); }

ModeRestoreRecord ModeRestoreRecord::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {r.required<std::vector<ModeRestoreEntry>>("entries")};
}

}  // namespace vel
