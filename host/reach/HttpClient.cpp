/*
 * Runs one blocking HTTP exchange through libcurl's multi interface and reads URLs with curl's own
 * parser. fetch() sets up an easy handle and drives it in a loop that also watches the
 * cancellation's descriptor. Meanwhile curl calls receive() to collect the body and progress() to
 * learn of a cancel. Both callbacks work on one Transfer on fetch()'s stack. The reply carries a
 * status only if the transfer completed; otherwise it comes back empty.
 */
#include "host/reach/HttpClient.hpp"

#include <curl/curl.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace vel {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;
using Url = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, TextDeleter>;

// curl's global set-up must precede its other calls, so fetch(), parse() and resolve() come here
// first; call_once covers threads arriving together.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::string body;
    std::size_t maxBody = 0;
    bool tooLong = false;
    const Cancellation* cancellation = nullptr;
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const auto length = size * count;
    // A body of exactly maxBody still fits: with a limit of 65536 and 65000 bytes held, a chunk of
    // 536 is kept and one of 537 ends the transfer.
    if (transfer.body.size() + length > transfer.maxBody) {
        transfer.tooLong = true;
        return 0;  // ends the transfer with a write error
    }
    transfer.body.append(data, length);
    return length;
}

// A non-zero return makes curl abort, which catches a cancel that comes while curl_multi_perform
// is at work.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancellation->isCancelled() ? 1 : 0;
}

std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || !raw) return std::nullopt;
    // curl allocated the text, so it gets an owner before the copy and is freed even if the copy
    // throws.
    const CurlText owned(raw);
    return std::string(raw);
}

std::optional<HttpUrl> describe(CURLU* url) {
    auto text = part(url, CURLUPART_URL);
    auto scheme = part(url, CURLUPART_SCHEME);
    auto host = part(url, CURLUPART_HOST);
    if (!text || !scheme || !host || host->empty()) return std::nullopt;
    std::transform(scheme->begin(), scheme->end(), scheme->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return HttpUrl{std::move(*text), std::move(*scheme), std::move(*host)};
}

}  // namespace

std::optional<HttpUrl> HttpUrl::parse(const std::string& text) {
    initialiseOnce();
    const Url url(curl_url());
    // The flag lets schemes through that this libcurl cannot fetch; the limit to http is set in
    // fetch().
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    return describe(url.get());
}

std::optional<HttpUrl> HttpUrl::resolve(const HttpUrl& base, const std::string& reference) {
    initialiseOnce();
    const Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    // Setting a relative URL on a handle that holds one resolves it there.
    if (curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    return describe(url.get());
}

HttpReply HttpClient::fetch(const HttpRequest& request) const {
    initialiseOnce();
    if (cancellation_.isCancelled()) return {};
    const Easy easy(curl_easy_init());
    const Multi multi(curl_multi_init());
    if (!easy || !multi) return {};

    Transfer transfer;
    transfer.maxBody = request.maxBody;
    transfer.cancellation = &cancellation_;

    List headers;
    for (const auto& [name, value] : request.headers) {
        // "Name:" alone removes a header curl would add; "Name;" sends it empty.
        const auto line = value.empty() ? name + ":" : name + ": " + value;
        // On failure this returns null and leaves the old list intact, so `headers` keeps owning
        // it until the new head is known. On success the old pointer is released unfreed, because
        // the grown list contains it.
        auto* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) return {};
        static_cast<void>(headers.release());
        headers.reset(grown);
    }

    const auto timeoutMs = std::chrono::duration_cast<std::chrono::milliseconds>(request.timeout).count();
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    // A redirect comes back with its own 3xx status for the caller to judge.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    // curl calls the progress function only while NOPROGRESS is off.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // curl keeps this pointer and copies nothing, which works because `request` outlives the
        // blocking call. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
    }

    if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return {};
    // curl's own time-out ends the transfer; this one only guards the loop.
    const auto deadline = SteadyClock::now() + request.timeout + std::chrono::seconds(1);
    CURLcode outcome = CURLE_OPERATION_TIMEDOUT;
    bool finished = false;
    while (!finished) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        int queued = 0;
        // Messages are drained before `running` is judged: a transfer that ends within this
        // perform call leaves it at 0 with its result still queued.
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                outcome = message->data.result;
                finished = true;
            }
        }
        if (finished || running == 0) break;
        const auto now = SteadyClock::now();
        if (now >= deadline || cancellation_.isCancelled()) break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        curl_waitfd extra{cancellation_.fd(), CURL_WAIT_POLLIN, 0};
        const bool watchCancel = cancellation_.fd() >= 0;
        // One wait lasts at most 1 s, so without an eventfd a cancel is still noticed at the next
        // turn. With the default time-out of 3 s the loop's own deadline lies at 4 s.
        if (curl_multi_wait(multi.get(), watchCancel ? &extra : nullptr, watchCancel ? 1 : 0,
                            static_cast<int>(std::min<long long>(left, 1000)), nullptr) != CURLM_OK) {
            break;
        }
        if (watchCancel && extra.revents != 0) break;
    }
    // The easy handle must leave the multi handle before either is cleaned up, so the loop's early
    // exits use break rather than return.
    curl_multi_remove_handle(multi.get(), e);

    HttpReply reply;
    // A cancel that arrives after the last byte still turns the result into no reply.
    if (!finished || outcome != CURLE_OK || transfer.tooLong || cancellation_.isCancelled()) return reply;
    long status = 0;
    if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0) return reply;
    reply.status = status;
    reply.body = std::move(transfer.body);
    return reply;
}

}  // namespace vel
