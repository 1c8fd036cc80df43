#pragma once

#include "kit/base/VelJSON.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vel {

// The user's settings: one JSON object in a file, read at construction and
// written atomically on every change. A change is laid over what the file
// holds at that moment, so a value the user wrote into the file by hand
// while the host ran stays. One object per process owns the file (the
// engine's); safe to use from any thread.
class UserDefaults {
public:
    // $XDG_CONFIG_HOME/velmora-host/defaults.json (default ~/.config/…).
    static std::filesystem::path standardFile();

    explicit UserDefaults(std::filesystem::path file);

    // The value under `key` when present and of that kind; none otherwise.
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::string> text(const std::string& key) const;

    // False (and a log line) when the file could not be written; the value
    // is kept in memory either way.
    bool set(const std::string& key, bool value);
    bool set(const std::string& key, const std::string& value);

    const std::filesystem::path& file() const { return file_; }

private:
    bool store(const std::string& key, Json value);
    // The file's object; none when there is no file or it does not read (a
    // file that does not read is kept aside, never overwritten).
    std::optional<Json> load() const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    Json values_ = Json::object();
    // Changes not yet in the file (its last write failed); the next write
    // still carries them.
    std::set<std::string> unsaved_;
};

}  // namespace vel
