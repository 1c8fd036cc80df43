#include "platform/system/UserDefaults.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/base/DateText.hpp"
#include "kit/base/Log.hpp"

#include <cstdlib>

namespace vel {

std::filesystem::path UserDefaults::standardFile() {
    std::filesystem::path base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = std::filesystem::current_path() / ".config";
    }
    return base / "velmora-host" / "defaults.json";
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    if (auto values = load()) values_ = std::move(*values);
}

std::optional<Json> UserDefaults::load() const {
    const auto bytes = readWholeFile(file_);
    if (!bytes) return std::nullopt;
    try {
        auto json = VelJSON::parse(*bytes);
        if (json.is_object()) return json;
    } catch (const JSONError&) {
    }
    // Keep what could not be read instead of overwriting it with the next change.
    auto aside = file_;
    aside.replace_filename("defaults.damaged-" + formatDate(currentDate()) + ".json");
    std::error_code error;
    std::filesystem::rename(file_, aside, error);
    Log::engine("The settings file could not be read and was kept aside as " + aside.filename().string());
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::optional<std::string> UserDefaults::text(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool UserDefaults::set(const std::string& key, bool value) { return store(key, value); }
bool UserDefaults::set(const std::string& key, const std::string& value) { return store(key, value); }

bool UserDefaults::store(const std::string& key, Json value) {
    std::lock_guard lock(mutex_);
    unsaved_.insert(key);
    if (auto current = load()) {
        for (const auto& name : unsaved_) {
            if (name == key) continue;
            if (const auto it = values_.find(name); it != values_.end()) (*current)[name] = *it;
        }
        values_ = std::move(*current);
    }
    values_[key] = std::move(value);
    try {
        createPrivateFolder(file_.parent_path());
        replaceFileAtomically(file_, bytesOf(VelJSON::dump(values_)), 0600);
        unsaved_.clear();
        return true;
    } catch (const FileError& error) {
        Log::engine("Couldn't save the settings: " + error.description());
        return false;
    }
}

}  // namespace vel
