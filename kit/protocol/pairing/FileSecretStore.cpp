#include "kit/protocol/pairing/FileSecretStore.hpp"

#include "kit/base/FileLock.hpp"
#include "kit/base/HomeFolder.hpp"
#include "kit/base/KeepAside.hpp"

#include <stdlib.h>

namespace vel {

namespace {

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
    if (auto data = userBaseFolder("XDG_DATA_HOME", ".local/share")) return FileSecretStore(*data / folder);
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
