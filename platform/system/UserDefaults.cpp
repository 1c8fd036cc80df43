#include "platform/system/UserDefaults.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/FileRead.hpp"
#include "kit/base/HomeFolder.hpp"
#include "kit/base/KeepAside.hpp"
#include "kit/base/LeftoverFiles.hpp"
#include "kit/base/Log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

namespace vel {

namespace {

const char* kindOf(const Json& value) {
    if (value.is_boolean()) return "true or false";
    if (value.is_string()) return "text";
    if (value.is_number()) return "a number";
    if (value.is_array()) return "a list";
    if (value.is_object()) return "an object";
    return "null";
}

// What a settings file, folder or lock that cannot be used means, after
// what is wrong with it.
constexpr const char* untilTheHostStops =
    "; settings changed now last only until the host stops. Let this user read and write it, or move it away.";

}  // namespace

std::filesystem::path UserDefaults::standardFile() {
    const auto base = userBaseFolder("XDG_CONFIG_HOME", ".config");
    if (!base) return {};
    return *base / "velmora-host" / "defaults.json";
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    auto loaded = load();
    if (loaded.values) values_ = std::move(*loaded.values);
    if (loaded.leftAlone) Log::engine(*loaded.leftAlone + untilTheHostStops);
}

std::filesystem::path UserDefaults::lockFile() const {
    return file_.parent_path() / ("." + file_.filename().string() + ".lock");
}

void UserDefaults::prepareFolder() {
    if (file_.empty()) {
        Log::engine("There is no folder for the settings (HOME is not an absolute path and this user has no home "
                    "folder); settings changed now last only until the host stops. Set XDG_CONFIG_HOME or HOME.");
        return;
    }
    const auto folder = file_.parent_path();
    try {
        createPrivateFolder(folder);
        // A folder that exists but takes no new file fails every save at its
        // temporary file, which the lock below would not show.
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
            const int error = errno;
            throw FileError(FileError::Code::createFile,
                            "Couldn't write in the settings folder " + folder.string() + ": " +
                                std::generic_category().message(error),
                            error);
        }
        // Saves write their temporary files only while they hold the lock:
        // with it held here, any such file is one a killed save left.
        const auto held = FileLock::tryExclusive(lockFile());
        if (!held) return;
        const auto name = file_.filename().string();
        const auto sweep =
            removeLeftovers(folder, [&](std::string_view entry) { return isAtomicTemporaryNameOf(entry, name); });
        if (auto line = sweep.logLine(folder, "Temporary files a stopped settings save left")) Log::engine(*line);
    } catch (const FileError& error) {
        Log::engine(error.description() + untilTheHostStops);
    }
}

UserDefaults::Loaded UserDefaults::load() const {
    auto read = readWholeFile(file_, maxFileSize);
    std::string damage;
    switch (read.outcome) {
        case FileRead::Outcome::missing: return {};
        case FileRead::Outcome::unreadable:
        case FileRead::Outcome::notRegular:
            return {std::nullopt, read.problem + ", so the settings file is left as it is"};
        case FileRead::Outcome::tooLarge: damage = read.problem; break;
        case FileRead::Outcome::read:
            try {
                auto json = VelJSON::parse(read.bytes);
                if (json.is_object()) return {std::move(json), std::nullopt};
                damage = "it holds no JSON object";
            } catch (const JSONError&) {
                // The parser's own text would quote the file.
                damage = "it is not JSON";
            }
            break;
    }
    // Keep what could not be read instead of overwriting it with the next change.
    try {
        const auto aside = keepFileAside(file_, "defaults");
        Log::engine("The settings file could not be read (" + damage + ") and was kept aside as " +
                    aside.filename().string());
        return {};
    } catch (const FileError& error) {
        // Another of the host's processes kept it aside first.
        if (error.systemError == ENOENT) return {};
        return {std::nullopt, "The settings file " + file_.string() + " could not be read (" + damage +
                                  ") nor kept aside (" + error.description() + "), so it is left as it is"};
    }
}

void UserDefaults::ignore(const std::string& key, const Json& value, const char* wanted) const {
    if (!ignored_.insert(key).second) return;
    Log::engine("The setting \"" + key + "\" in " + file_.string() + " is ignored: it holds " + kindOf(value) +
                " where " + wanted + " belongs");
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (!it->is_boolean()) {
        ignore(key, *it, "true or false");
        return std::nullopt;
    }
    return it->get<bool>();
}

std::optional<std::string> UserDefaults::text(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (!it->is_string()) {
        ignore(key, *it, "text");
        return std::nullopt;
    }
    return it->get<std::string>();
}

bool UserDefaults::set(const std::string& key, bool value) { return store(key, value); }
bool UserDefaults::set(const std::string& key, const std::string& value) { return store(key, value); }

bool UserDefaults::store(const std::string& key, Json value) {
    // Held from the read to the replace: another of the host's processes
    // saving meanwhile would otherwise lose its change, or we ours. Taken
    // before this object's mutex, so that readers here never wait for
    // another process's save.
    std::optional<FileLock> held;
    std::optional<FileError> unlocked;
    try {
        createPrivateFolder(file_.parent_path());
        held.emplace(FileLock::exclusive(lockFile()));
    } catch (const FileError& error) {
        unlocked = error;
    }
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    unsaved_.insert(key);
    ignored_.erase(key);
    if (unlocked) {
        Log::engine("Couldn't save the settings: " + unlocked->description());
        return false;
    }
    try {
        auto loaded = load();
        if (loaded.leftAlone) {
            Log::engine("The setting \"" + key + "\" is not saved and lasts only until the host stops: " +
                        *loaded.leftAlone);
            return false;
        }
        if (loaded.values) {
            for (const auto& name : unsaved_) (*loaded.values)[name] = values_[name];
            values_ = std::move(*loaded.values);
        }
        const auto bytes = bytesOf(VelJSON::dump(values_));
        // What is written must read back; past the limit it would be taken for a damaged file.
        if (bytes.size() > maxFileSize) {
            Log::engine("The setting \"" + key + "\" is not saved: the settings would grow past " +
                        std::to_string(maxFileSize) + " bytes");
            return false;
        }
        replaceFileAtomically(file_, bytes, 0600);
        unsaved_.clear();
        return true;
    } catch (const FileError& error) {
        Log::engine("Couldn't save the settings: " + error.description());
        return false;
    }
}

}  // namespace vel
