/*
 * Turns a cover art address into a small JPEG: load() picks the source by the address's scheme,
 * gets a limited number of bytes from it and passes them to shrunkJpeg(). Local files are read
 * here, while https goes through the fetcher given to the constructor, for which fetchOverHttps()
 * is the libcurl version. readRegularFile() and fetchOverHttps() both hold the limit while the
 * bytes arrive, not just by the announced size.
 */
#include "platform/status/ArtworkLoader.hpp"

#include "platform/network/VerifiedHttps.hpp"
#include "platform/status/JpegImages.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>

namespace vel {

namespace {

constexpr double artworkQuality = 0.75;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a file:// address (empty or "localhost" host), percent-decoded;
// none for anything else or an encoded NUL.
std::optional<std::string> filePath(const std::string& url) {
    std::string rest = url.substr(7);
    // Nine characters, so the slash after the host stays as the start of the path.
    if (rest.starts_with("localhost/")) rest = rest.substr(9);
    if (!rest.starts_with("/")) return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Both digits must exist and be hexadecimal; otherwise the percent sign is kept as it is.
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            const char c = static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            if (c == '\0') return std::nullopt;
            path += c;
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            break;
        } else {
            path += rest[i];
        }
    }
    return path;
}

std::optional<Bytes> readRegularFile(const std::string& path, std::size_t limit) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; the fstat check then turns
    // it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    // The open descriptor is what is checked, so a swapped path changes nothing.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > limit) {
        return std::nullopt;
    }
    // One byte more than allowed, so a file that grew past the limit after fstat shows itself by
    // filling it.
    Bytes bytes(limit + 1);
    std::size_t used = 0;
    while (used < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > limit) return std::nullopt;
    bytes.resize(used);
    return bytes;
}

// The prefix must be in lower case, since only the text is folded.
bool startsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

struct Download {
    Bytes body;
    std::size_t limit = 0;
    bool tooLarge = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto& download = *static_cast<Download*>(user);
    const std::size_t n = size * count;
    // Returning fewer bytes than were offered makes libcurl fail the transfer.
    if (download.body.size() + n > download.limit) {
        download.tooLarge = true;
        return 0;  // ends the transfer
    }
    download.body.insert(download.body.end(), data, data + n);
    return n;
}

}  // namespace

std::optional<Bytes> ArtworkLoader::load(const std::string& url) const {
    std::optional<Bytes> image;
    if (startsWithNoCase(url, "file://")) {
        if (auto path = filePath(url)) image = readRegularFile(*path, fileLimit);
    } else if (startsWithNoCase(url, "https://")) {
        if (fetch_) image = fetch_(url, downloadLimit);
        // The fetcher can be any function, so its result is measured again.
        if (image && image->size() > downloadLimit) image.reset();
    }
    if (!image) return std::nullopt;
    return shrunkJpeg(*image, side, artworkQuality);
}

std::optional<Bytes> fetchOverHttps(const std::string& url, std::size_t limit) {
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::nullopt;
    Download download;
    download.limit = limit;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    requireVerifiedHttps(c);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 3000L);
    // This refuses a size announced up front; collect() stops a body whose size was not.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    // Without this, the page of an HTTP error such as 404 would be taken for the image.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &download);
    if (curl_easy_perform(c) != CURLE_OK || download.tooLarge) return std::nullopt;
    return std::move(download.body);
}

}  // namespace vel
