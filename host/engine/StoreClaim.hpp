#pragma once

#include "host/engine/HostConfig.hpp"
#include "kit/base/FileLock.hpp"

#include <filesystem>
#include <iosfwd>
#include <optional>

namespace vel {

// The folder of the host identity and paired phones: --store, else
// "Velmora Host" in the user's data folder. Made (0700) when missing.
std::filesystem::path storeFolder(const HostConfig& config);

// One host per store: holds <store>/host.lock for as long as the lock lives.
// Two hosts on one store would answer phones as one identity and write over
// each other's pairings, so a second gets none, after one line on `err`
// saying the store is in use (or why the lock could not be taken). Once the
// lock is held, the temporary files a stopped host left in the middle of
// replacing a stored file are removed, with one log line; any such file it
// cannot check or remove is left alone and named there. Call before this
// host writes to the store.
std::optional<FileLock> claimStore(const std::filesystem::path& folder, std::ostream& err);

}  // namespace vel
