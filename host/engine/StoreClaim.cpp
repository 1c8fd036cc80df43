#include "host/engine/StoreClaim.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/base/LeftoverFiles.hpp"
#include "kit/base/Log.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"

#include <ostream>

namespace vel {

std::filesystem::path storeFolder(const HostConfig& config) {
    if (!config.storeDirectory) return FileSecretStore::applicationSupport("Velmora Host").directory();
    // The store makes its folder private and whole.
    return FileSecretStore(*config.storeDirectory).directory();
}

std::optional<FileLock> claimStore(const std::filesystem::path& folder, std::ostream& err) {
    try {
        auto claim = FileLock::tryExclusive(folder / "host.lock");
        if (!claim) {
            err << "Velmora Host: the store " << folder.string()
                << " is in use by another Velmora Host; stop that one, or give this one --store DIR." << std::endl;
            return claim;
        }
        // A temporary file here is one a host stopped in the middle of a
        // write: with the claim held no other host writes to the store, and
        // this one has written nothing yet.
        if (auto line = removeLeftovers(folder, isAtomicTemporaryName).logLine(folder, "Temporary files a stopped host left"))
            Log::engine(*line);
        return claim;
    } catch (const FileError& error) {
        err << "Velmora Host: couldn't use the store " << folder.string() << ": " << error.description() << std::endl;
        return std::nullopt;
    }
}

}  // namespace vel
