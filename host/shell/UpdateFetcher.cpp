/*
 * Downloads the feed into memory with one blocking libcurl transfer and returns either the body or
 * a sentence saying why there is none. `collect` fills a `Reply` on the caller's stack, which
 * lasts long enough because `curl_easy_perform` returns only once the transfer is over.
 */
#include "host/shell/UpdateFetcher.hpp"

#include "platform/network/VerifiedHttps.hpp"

#include <curl/curl.h>

#include <memory>

namespace vel {

namespace {

constexpr std::size_t maxFeed = 64 * 1024;
constexpr long timeoutSeconds = 10;

struct Reply {
    std::string body;
    bool tooLong = false;
};

// Runs for each piece that arrives. Taking fewer bytes than offered makes libcurl stop with a
// write error. A body of exactly 65536 bytes passes; one more byte doesn't.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto& reply = *static_cast<Reply*>(userdata);
    const auto bytes = size * count;
    if (reply.body.size() + bytes > maxFeed) {
        reply.tooLong = true;
        return 0;  // ends the transfer
    }
    reply.body.append(data, bytes);
    return bytes;
}

}  // namespace

std::variant<std::string, UpdateFetchError> fetchUpdateFeed(const std::string& url,
                                                            const std::optional<std::filesystem::path>& caFile) {
    if (url.rfind("https://", 0) != 0) return UpdateFetchError("The update feed must be an https address: " + url);
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return UpdateFetchError("Couldn't start a download of the update feed.");
    Reply reply;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // A redirect to plain http (or anything else) is refused like the first address would be.
    requireVerifiedHttps(c);
    if (caFile) curl_easy_setopt(c, CURLOPT_CAINFO, caFile->c_str());
    // Limits the whole transfer, connecting included, so a silent server can't hold the calling
    // thread for good.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    const auto result = curl_easy_perform(c);
    // Tested before `result`, where the refused piece shows up as a mere write error and would
    // hide the real reason.
    if (reply.tooLong) return UpdateFetchError("The update feed is longer than 64 KiB.");
    if (result != CURLE_OK) return UpdateFetchError(std::string("Couldn't read the update feed: ") + curl_easy_strerror(result));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // For libcurl an error page is a transfer that went well, so the status needs its own test.
    if (status != 200) return UpdateFetchError("The update feed answered with status " + std::to_string(status) + ".");
    // A member isn't moved on return by itself; without the move the body would be copied into the
    // variant.
    return std::move(reply.body);
}

}  // namespace vel
