#pragma once

#include "kit/base/Bytes.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vel {

// A player's cover art for the widget, as a JPEG of at most 300 pixels a
// side. Only a local file (file://, a regular file up to 10 MiB) or a
// verified https:// download is read; every other address gives none.
// Any thread; blocks while it reads or downloads.
class ArtworkLoader {
public:
    static constexpr std::size_t fileLimit = 10 * 1024 * 1024;
    static constexpr std::size_t downloadLimit = 5 * 1024 * 1024;
    static constexpr int side = 300;

    // Downloads an https address: its body of at most `limit` bytes, none on
    // any failure.
    using Fetcher = std::function<std::optional<Bytes>(const std::string& url, std::size_t limit)>;

    explicit ArtworkLoader(Fetcher fetch) : fetch_(std::move(fetch)) {}

    std::optional<Bytes> load(const std::string& url) const;

private:
    Fetcher fetch_;
};

// The real fetcher: libcurl, https only (redirects too), verified TLS, 3 s in all.
std::optional<Bytes> fetchOverHttps(const std::string& url, std::size_t limit);

}  // namespace vel
