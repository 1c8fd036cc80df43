/*
 * Mirrors the list of switched outputs to a JSON file, from which a later run can undo them.
 * record() and forget() change record_ and have write() replace the whole file. restoreLeftovers()
 * loads it with read(), passes this server's entries to undo() and keeps the others. It belongs
 * before the first record() of a run, because write() puts the entries in memory in place of
 * whatever the file holds. leftAlone_, set by read(), makes write() refuse.
 */
#include "host/engine/displays/ModeRestoreLedger.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/base/FileRead.hpp"
#include "kit/base/KeepAside.hpp"

#include <algorithm>
#include <cstdlib>

namespace vel {

ModeRestoreLedger::ModeRestoreLedger(std::filesystem::path file, DisplayModes& modes, LogLine log)
    : file_(std::move(file)), modes_(modes), log_(std::move(log)) {}

std::filesystem::path ModeRestoreLedger::standardFile(const std::filesystem::path& storeFolder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Unset, empty and relative values all count as no runtime folder; a relative one would depend
    // on the working directory.
    if (runtime && *runtime && std::filesystem::path(runtime).is_absolute()) {
        return std::filesystem::path(runtime) / "velmora-host" / "display-restore.json";
    }
    return storeFolder / "display-restore.json";
}

bool ModeRestoreLedger::record(const ModeRestoreEntry& entry) {
    auto& entries = record_.entries;
    // One entry per output and server, so the new entry must name everything still to be undone,
    // as PhoneScreen::resize() does by listing two modes.
    std::erase_if(entries, [&](const ModeRestoreEntry& e) { return e.output == entry.output && e.server == entry.server; });
    entries.push_back(entry);
    if (write()) return true;
    entries.pop_back();
    return false;
}

void ModeRestoreLedger::forget(const std::string& output) {
    const auto before = record_.entries.size();
    std::erase_if(record_.entries, [&](const ModeRestoreEntry& e) { return e.output == output; });
    // Forgetting an output that has no entry leaves the file untouched.
    if (record_.entries.size() != before) write();
}

void ModeRestoreLedger::restoreLeftovers() {
    // Without a display server nothing can be checked: the record waits.
    const auto server = modes_.serverName();
    if (server.empty()) return;
    record_ = read();
    const auto before = record_.entries.size();
    // Another server's outputs are not reachable from here; their entries
    // wait for a host that runs there.
    std::vector<ModeRestoreEntry> elsewhere;
    for (const auto& entry : record_.entries) {
        if (entry.server == server) {
            undo(entry);
        } else {
            elsewhere.push_back(entry);
        }
    }
    record_.entries = std::move(elsewhere);
    // Of three entries with two for this server, one is left, and 1 against 3 causes a write. If
    // all belong elsewhere the count is unchanged and the file stays as it is.
    if (record_.entries.size() != before) write();
}

void ModeRestoreLedger::undo(const ModeRestoreEntry& entry) {
    const auto output = modes_.outputNamed(entry.output);
    if (!output) return;
    const auto& current = output->current;
    // Someone who chose another mode meanwhile keeps it.
    const bool stillApplied = entry.applied && current && current->id == entry.applied->id;
    // An entry without a previous mode has nothing to switch back to; only its created modes are
    // dealt with below.
    if (stillApplied && entry.previous) {
        const auto& modes = output->modes;
        // Exact size and rate also match, for when the recorded identifier is no longer in the
        // list.
        const auto previous = std::find_if(modes.begin(), modes.end(), [&](const OutputMode& m) {
            return m.id == entry.previous->id ||
                   (m.width == entry.previous->width && m.height == entry.previous->height &&
                    m.refreshRate == entry.previous->refreshRate);
        });
        if (previous != modes.end() && modes_.setMode(output->display, previous->id)) {
            log_("display " + entry.output + " back to " + std::to_string(previous->width) + "x" +
                 std::to_string(previous->height) + " after an unfinished session");
        }
    }
    // Read again because setMode() may just have changed the current mode. The older reading would
    // still show the created mode as being on screen, and it would not be deleted.
    const auto shown = modes_.output(output->display);
    for (const auto& made : entry.created) {
        // A mode on screen cannot be destroyed; it stays for its user.
        if (shown && shown->current && shown->current->id == made.id) continue;
        modes_.deleteMode(output->display, made.id);
    }
}

ModeRestoreRecord ModeRestoreLedger::read() {
    // Each read judges the file anew, so one that has become readable lifts the ban on writing.
    leftAlone_.reset();
    const auto found = readWholeFile(file_, maxFileSize);
    std::string damage;
    switch (found.outcome) {
        case FileRead::Outcome::missing: return {};
        case FileRead::Outcome::unreadable:
        case FileRead::Outcome::notRegular:
            leftAlone_ = found.problem;
            log_("The display restore record is not used, and no display is switched while it stays so: " +
                 found.problem);
            return {};
        case FileRead::Outcome::tooLarge: damage = found.problem; break;
        case FileRead::Outcome::read:
            // A record that decodes returns here. Only one that is too large or does not decode
            // gets past the switch, to be moved aside.
            if (auto record = VelJSON::tryDecode<ModeRestoreRecord>(found.bytes)) return *record;
            damage = "it does not decode";
            break;
    }
    try {
        const auto aside = keepFileAside(file_, "display-restore");
        log_("The display restore record could not be read (" + damage + ") and was kept aside as " +
             aside.filename().string());
    } catch (const FileError& error) {
        // The file is still in its place, so the next write() must be kept from replacing it.
        leftAlone_ = "it could not be read (" + damage + ") nor kept aside: " + error.description();
        log_("The display restore record " + *leftAlone_);
    }
    return {};
}

bool ModeRestoreLedger::write() {
    // Entries of an earlier run may stand in a record this run cannot read:
    // writing in its place would lose them.
    if (leftAlone_) {
        log_("couldn't write the display restore record, which is left as it is: " + *leftAlone_);
        return false;
    }
    try {
        // No entries means no file. remove() sets no error for a file that is already missing, so
        // that counts as success too.
        if (record_.entries.empty()) {
            std::error_code error;
            std::filesystem::remove(file_, error);
            return !error;
        }
        createPrivateFolder(file_.parent_path());
        const auto bytes = VelJSON::encode(record_);
        // An empty encoding is a failure; going on would replace a good record with an empty file.
        if (bytes.empty()) return false;
        replaceFileAtomically(file_, bytes, 0600);
        return true;
    } catch (const Error& error) {
        log_("couldn't write the display restore record: " + error.description());
        return false;
    }
}

}  // namespace vel
