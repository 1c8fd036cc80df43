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
// saying the store is in use (or why the lock could not be taken).
std::optional<FileLock> claimStore(const std::filesystem::path& folder, std::ostream& err);

}  // namespace vel
