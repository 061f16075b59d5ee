#include "platform/http/http_fetch.h"

// Only the types and constants: the functions come from dlsym, so the executable never links it.
#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>
#include <string>

#include "platform/system/library_functions.h"

namespace orvel::platform {
namespace {

// The calls this file makes, looked up once.
struct Curl {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetOption = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetInfo = nullptr;
};

const Curl* loadCurl() {
    // A function-local static: the first fetch loads it, a concurrent one waits for that. Never
    // closed, since libcurl and its TLS library keep global state until the process ends.
    static const std::optional<Curl> loaded = []() -> std::optional<Curl> {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) library = dlopen("libcurl-gnutls.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) return std::nullopt;
        const auto resolve = [library](const char* name, auto& function) {
            return resolveLibraryFunction(library, name, function);
        };
        Curl curl;
        if (!resolve("curl_global_init", curl.globalInit) || !resolve("curl_easy_init", curl.easyInit) ||
            !resolve("curl_easy_cleanup", curl.easyCleanup) ||
            !resolve("curl_easy_setopt", curl.easySetOption) ||
            !resolve("curl_easy_perform", curl.easyPerform) ||
            !resolve("curl_easy_getinfo", curl.easyGetInfo)) {
            return std::nullopt;
        }
        // Since 7.84 this is safe while other threads run; nothing else in the process uses libcurl.
        if (curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::nullopt;
        return curl;
    }();
    return loaded ? &*loaded : nullptr;
}

struct Download {
    Bytes bytes;
    std::size_t maximumBytes = 0;
    bool tooLarge = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* context) {
    auto& download = *static_cast<Download*>(context);
    std::size_t length = size * count;
    if (download.bytes.size() + length > download.maximumBytes) {
        download.tooLarge = true;
        return 0;  // ends the transfer
    }
    download.bytes.insert(download.bytes.end(), data, data + length);
    return length;
}

}  // namespace

std::optional<Bytes> fetchHTTP(std::string_view url, const HTTPFetchOptions& options) {
    const Curl* curl = loadCurl();
    if (!curl) return std::nullopt;
    std::unique_ptr<CURL, void (*)(CURL*)> easy(curl->easyInit(), curl->easyCleanup);
    if (!easy) return std::nullopt;
    std::string text(url);
    Download download;
    download.maximumBytes = options.maximumBytes;
    CURL* handle = easy.get();
    const auto set = curl->easySetOption;
    set(handle, CURLOPT_URL, text.c_str());
    set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects stay on the web: never to file:// or anything else curl could reach.
    set(handle, CURLOPT_FOLLOWLOCATION, 1L);
    set(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(handle, CURLOPT_MAXREDIRS, 3L);
    set(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    set(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maximumBytes));
    set(handle, CURLOPT_NOSIGNAL, 1L);
    set(handle, CURLOPT_FAILONERROR, 1L);
    set(handle, CURLOPT_ACCEPT_ENCODING, "");
    set(handle, CURLOPT_USERAGENT, options.userAgent.c_str());
    set(handle, CURLOPT_WRITEFUNCTION, collect);
    set(handle, CURLOPT_WRITEDATA, &download);
    if (curl->easyPerform(handle) != CURLE_OK || download.tooLarge) return std::nullopt;
    long status = 0;
    curl->easyGetInfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return std::nullopt;
    return std::move(download.bytes);
}

}  // namespace orvel::platform
