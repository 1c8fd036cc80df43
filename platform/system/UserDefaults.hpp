#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vel {

// The user's settings: one JSON object in a file, read at construction and
// written atomically on every change. A change is laid over what the file
// holds at that moment, read just before the file is replaced and under an
// advisory lock beside it (".defaults.json.lock"), so that the host's
// processes sharing the file never lose each other's changes, and a value
// the user wrote into the file by hand while the host ran stays. Safe to
// use from any thread; a change waits while another process saves.
//
// A file that does not read (no JSON object, or over maxFileSize, which is
// left unread) is kept aside as "defaults.damaged-<UTC time>.json" and
// logged. A file that is there but cannot be read (no permission, not a
// regular file) is left as it is and never written over: the values it may
// hold are not known, changes last in memory only, and the log says so.
class UserDefaults {
public:
    // Far more than any settings the host writes; checked before reading.
    static constexpr std::size_t maxFileSize = 1024 * 1024;

    // $XDG_CONFIG_HOME/velmora-host/defaults.json (default ~/.config/…, in
    // the home folder as the pairing store finds it); empty when the user
    // has no home folder, and then nothing is ever saved.
    static std::filesystem::path standardFile();

    explicit UserDefaults(std::filesystem::path file);

    // For the host's start, before anything is changed: makes the file's
    // folder when missing and removes the temporary files that saves cut
    // off by a kill left there, with one log line; not while another
    // process saves (the file is its own then), so it never waits. A folder
    // or lock file that cannot be used is said here, with what it means,
    // rather than only at the first change.
    void prepareFolder();

    // The value under `key` when present and of that kind; none otherwise.
    // A value of another kind is ignored with a log line naming the key and
    // what it holds, once for each key until the key is set here.
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::string> text(const std::string& key) const;

    // False (and a log line) when the file could not be written, or is left
    // alone; the value is kept in memory either way.
    bool set(const std::string& key, bool value);
    bool set(const std::string& key, const std::string& value);

    const std::filesystem::path& file() const { return file_; }

private:
    // What the file holds now: its object (none when missing, or damaged
    // and kept aside), or why it is left alone.
    struct Loaded {
        std::optional<Json> values;
        std::optional<std::string> leftAlone;
    };

    bool store(const std::string& key, Json value);
    // The advisory lock held around each save, beside the file.
    std::filesystem::path lockFile() const;
    Loaded load() const;
    // Logs, once for `key`, that its value is not of the kind asked for.
    void ignore(const std::string& key, const Json& value, const char* wanted) const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    Json values_ = Json::object();
    // Changes not yet in the file (its last write failed); the next write
    // still carries them.
    std::set<std::string> unsaved_;
    // Keys whose value of another kind was already logged.
    mutable std::set<std::string> ignored_;
};

}  // namespace vel
