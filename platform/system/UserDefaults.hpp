#pragma once

#include "kit/base/VelJSON.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace vel {

// The user's settings: one JSON object in a file, read once at construction
// and written atomically on every change. Safe to use from any thread.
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

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    Json values_ = Json::object();
};

}  // namespace vel
