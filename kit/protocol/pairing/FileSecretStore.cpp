#include "kit/protocol/pairing/FileSecretStore.hpp"

#include "kit/base/FileLock.hpp"
#include "kit/base/KeepAside.hpp"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vel {

namespace {

std::optional<std::filesystem::path> absoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    // Relative values are invalid for XDG variables and are ignored.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> homeFolder() {
    if (auto home = absoluteEnvironmentPath("HOME")) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> userDataFolder() {
    if (auto data = absoluteEnvironmentPath("XDG_DATA_HOME")) return data;
    if (auto home = homeFolder()) return *home / ".local" / "share";
    return std::nullopt;
}

// A fresh folder only this user can enter, so that no other user can have
// prepared the name in a shared temporary folder.
std::optional<std::filesystem::path> privateTemporaryFolder() {
    std::error_code error;
    auto base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string name = (base / "velmora-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) return std::nullopt;
    return std::filesystem::path(name);
}

}  // namespace

FileSecretStore::FileSecretStore(std::filesystem::path directory, AtomicWriteHook hook)
    : directory_(std::move(directory)), hook_(std::move(hook)) {
    try {
        createPrivateFolder(directory_);
    } catch (const FileError&) {
        // Construction never fails; saves report the problem when it matters.
    }
}

FileSecretStore FileSecretStore::applicationSupport(const std::string& folder) {
    if (auto data = userDataFolder()) return FileSecretStore(*data / folder);
    if (auto temporary = privateTemporaryFolder()) return FileSecretStore(*temporary / folder);
    // No folder at all: an empty path, which every load and save refuses.
    return FileSecretStore(std::filesystem::path());
}

FileRead FileSecretStore::load(const std::string& key, std::size_t maxSize) {
    if (directory_.empty()) return {};
    return readWholeFile(file(key), maxSize);
}

void FileSecretStore::save(const std::string& key, ByteSpan value) {
    // The folder may have been removed while we ran; put it back first.
    createPrivateFolder(directory_);
    replaceFileAtomically(file(key), value, 0600, hook_);
}

void FileSecretStore::remove(const std::string& key) {
    if (directory_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(file(key), ignored);
}

bool FileSecretStore::moveAside(const std::string& key, const std::string& asideKey) {
    return moveAsideUnlessTaken(file(key), file(asideKey));
}

void FileSecretStore::exclusively(const std::function<void()>& body) {
    createPrivateFolder(directory_);
    const auto lock = FileLock::exclusive(directory_ / ".lock");
    body();
}

}  // namespace vel
