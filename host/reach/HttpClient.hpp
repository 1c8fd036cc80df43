#pragma once

#include "host/reach/Cancellation.hpp"
#include "kit/base/Queue.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vel {

// One HTTP request to a device on the home network.
struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // sent with POST
    Duration timeout = std::chrono::seconds(3);
    // A longer reply body counts as no reply.
    std::size_t maxBody = 64 * 1024;
};

struct HttpReply {
    std::optional<long> status;  // none: no response (refused, timed out, cut, too long)
    std::string body;            // raw bytes as received
};

// Blocking HTTP for the router's UPnP service, through libcurl: plain http
// only, no redirects followed, no proxy, no signals. Each call blocks the
// calling thread (the port mapper's queue) until the reply, the time-out, or
// the cancellation, which ends the wait at once. Nothing is thrown.
class HttpClient {
public:
    explicit HttpClient(const Cancellation& cancellation) : cancellation_(cancellation) {}
    HttpReply fetch(const HttpRequest& request) const;

private:
    const Cancellation& cancellation_;
};

// An absolute URL as libcurl reads it.
struct HttpUrl {
    std::string text;    // the normalised whole URL
    std::string scheme;  // lower case
    std::string host;

    // None when `text` is not an absolute URL with a host.
    static std::optional<HttpUrl> parse(const std::string& text);
    // `reference` resolved against `base` (an absolute reference stays as it is).
    static std::optional<HttpUrl> resolve(const HttpUrl& base, const std::string& reference);
    friend bool operator==(const HttpUrl& a, const HttpUrl& b) { return a.text == b.text; }
};

}  // namespace vel
