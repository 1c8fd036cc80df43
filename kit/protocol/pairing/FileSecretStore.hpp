#pragma once

#include "kit/base/AtomicFile.hpp"
#include "kit/protocol/pairing/SecretStore.hpp"

#include <filesystem>
#include <string>

namespace vel {

// One file per key, `<directory>/<key>.json`, mode 0600, in a folder of mode
// 0700. Each save replaces its file atomically, so a reader and a crash
// leave either the old or the new whole value. `exclusively` holds an
// advisory lock on `<directory>/.lock`, so several processes can share one
// store folder (one host at a time, though: it claims `host.lock` too).
class FileSecretStore final : public SecretStore {
public:
    // Creates the folder (and missing parents) 0700; a failure is ignored
    // here and shows up in the saves. `hook` sees every step of every save
    // (for tests that interrupt a save).
    explicit FileSecretStore(std::filesystem::path directory, AtomicWriteHook hook = {});

    // The store in the folder `folder` of the user's data folder
    // ($XDG_DATA_HOME, else ~/.local/share). Without any home, a private
    // folder made by mkdtemp in the temporary folder, never a fixed name.
    static FileSecretStore applicationSupport(const std::string& folder);

    const std::filesystem::path& directory() const { return directory_; }

    // Follows a link in the file's place, as a user who keeps the file
    // elsewhere would expect.
    FileRead load(const std::string& key, std::size_t maxSize) override;
    // Throws FileError.
    void save(const std::string& key, ByteSpan value) override;
    void remove(const std::string& key) override;
    // A rename within the folder, never over another file (see
    // moveAsideUnlessTaken). Throws FileError.
    bool moveAside(const std::string& key, const std::string& asideKey) override;
    void exclusively(const std::function<void()>& body) override;

private:
    std::filesystem::path file(const std::string& key) const { return directory_ / (key + ".json"); }

    std::filesystem::path directory_;
    AtomicWriteHook hook_;
};

}  // namespace vel
