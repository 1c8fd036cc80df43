#pragma once

#include <curl/curl.h>

namespace vel {

// What every download from the internet holds to: https only, redirects
// included, with the server's certificate and name checked, a few redirects
// at most, and no signals from the resolver in a threaded host.
inline void requireVerifiedHttps(CURL* c) {
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
}

}  // namespace vel
