#pragma once

#include "kit/base/Error.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace vel {

// Why the feed could not be read: the URL was not https, the server could
// not be reached or verified, or it answered with something else than a
// small successful reply.
class UpdateFetchError : public Error {
public:
    using Error::Error;
};

// Reads the update feed through libcurl: https only, redirects included;
// the server's certificate verified; at most 10 s and 64 KiB. Blocks the
// calling thread (a worker, never the main one). `caFile` replaces the
// system's authorities (tests give their own).
std::variant<std::string, UpdateFetchError> fetchUpdateFeed(const std::string& url,
                                                            const std::optional<std::filesystem::path>& caFile = {});

}  // namespace vel
