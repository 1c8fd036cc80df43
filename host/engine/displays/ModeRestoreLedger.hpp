#pragma once

#include "host/engine/displays/ModeRestoreRecord.hpp"
#include "platform/display/DisplayModes.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vel {

// The file that says which outputs the host switched, so their modes come
// back even after the host was killed: written (atomically, 0600) before a
// switch, trimmed after each restore, deleted when nothing is left. Lives
// on the engine queue. A file that does not decode, or is over
// maxFileSize (left unread), is moved aside, never overwritten; one that
// cannot be read at all is left alone, and no display is switched (record()
// answers false) while it stays so.
class ModeRestoreLedger {
public:
    using LogLine = std::function<void(const std::string&)>;

    // Room for every output of any machine, many times over.
    static constexpr std::size_t maxFileSize = 1024 * 1024;

    ModeRestoreLedger(std::filesystem::path file, DisplayModes& modes, LogLine log);

    // $XDG_RUNTIME_DIR/velmora-host/display-restore.json, else the same
    // name in `storeFolder`.
    static std::filesystem::path standardFile(const std::filesystem::path& storeFolder);

    // Replaces the output's entry. False when it cannot be written: the
    // caller then switches nothing.
    bool record(const ModeRestoreEntry& entry);
    void forget(const std::string& output);

    // Undoes what an earlier run left behind: every recorded output that
    // still shows the mode the host applied gets its previous mode back,
    // and the modes the host created are deleted. The file is gone after.
    void restoreLeftovers();

    const std::filesystem::path& file() const { return file_; }

private:
    ModeRestoreRecord read();
    bool write();
    void undo(const ModeRestoreEntry& entry);

    std::filesystem::path file_;
    DisplayModes& modes_;
    LogLine log_;
    ModeRestoreRecord record_;
    // Why the record on disk was left as it is (it could not be read, nor
    // kept aside): nothing is written in its place then.
    std::optional<std::string> leftAlone_;
};

}  // namespace vel
