#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/bytes.h"

// Fetching a resource over HTTP(S), through libcurl when it is installed. The library (and the TLS,
// Kerberos and LDAP libraries it brings) is loaded the first time something is fetched, so a
// process that never fetches never maps it.
namespace orvel::platform {

struct HTTPFetchOptions {
    std::size_t maximumBytes = 10 * 1024 * 1024;
    std::chrono::milliseconds timeout{5000};
    std::chrono::milliseconds connectTimeout{3000};
    std::string userAgent = "orvel";
};

// The body at an http:// or https:// URL: nothing when libcurl is not installed, the URL has another
// scheme, the server answers other than 200, redirects to another scheme or more than three times,
// does not finish within the timeout, or sends more than the limit. Blocks for up to the timeout:
// call it on a worker thread. Safe to call from several threads at once.
std::optional<Bytes> fetchHTTP(std::string_view url, const HTTPFetchOptions& options = {});

}  // namespace orvel::platform
