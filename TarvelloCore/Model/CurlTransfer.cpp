/*
 * Downloads one address with libcurl, handing the body to the caller's write function as it
 * arrives. Each address gets a new handle and a new state record that the callbacks fill in and
 * the loop reads afterwards. Redirects are followed by the loop itself, so every target is checked
 * before it is contacted. Size and write failures come back in the outcome, other failures as
 * exceptions.
 */
#include "Model/CurlTransfer.h"

#include "Model/ModelError.h"
#include "Model/TransferAddress.h"
#include "Support/Concurrency.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace tarvello {
namespace {

constexpr int maxRedirects = 5;
constexpr std::int64_t maxRedirectBodyBytes = 65536;

struct EasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

void initialiseOnce() {
    static std::once_flag once;
    // Global set-up must be done once before the first handle is made, even when several threads
    // start transfers together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State of a single request. The flags record why a callback stopped the transfer, since curl
// itself reports only a write error.
struct Hop {
    const Transfer::Request& request;
    CURL* handle = nullptr;
    std::int64_t received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    bool discardBody = false; // the body of a redirect is not the download
    bool checkedStatus = false;
    std::int64_t discarded = 0;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    const std::size_t bytes = size * count;
    // The headers have arrived by the first body chunk, so the status is known and needs to be
    // read only once.
    if (!hop->checkedStatus) {
        long status = 0;
        curl_easy_getinfo(hop->handle, CURLINFO_RESPONSE_CODE, &status);
        hop->discardBody = isRedirect(status);
        hop->checkedStatus = true;
    }
    if (hop->discardBody) {
        // A redirect's body is dropped, but not without end.
        hop->discarded += static_cast<std::int64_t>(bytes);
        return hop->discarded > maxRedirectBodyBytes ? 0 : bytes;
    }
    // The limit holds while data arrives, so a server cannot fill the disk first.
    if (hop->received + static_cast<std::int64_t>(bytes) > hop->request.maxBytes) {
        // The chunk that would cross the limit is not written at all: with a limit of 100 and 90
        // received, 10 more bytes pass and 11 stop the transfer. Returning 0 makes curl abort.
        hop->tooLarge = true;
        return 0;
    }
    if (hop->request.write && !hop->request.write(std::string_view(data, bytes))) {
        hop->writeFailed = true;
        return 0;
    }
    // Counted only after the write succeeded, so progress reports accepted bytes.
    hop->received += static_cast<std::int64_t>(bytes);
    if (hop->request.progress) hop->request.progress(hop->received);
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* hop = static_cast<Hop*>(user);
    // A non-zero result makes curl stop with CURLE_ABORTED_BY_CALLBACK.
    return hop->request.cancel && hop->request.cancel->isSet() ? 1 : 0;
}

std::string describe(CURLcode code, const char* detail) {
    // The error buffer holds the more exact message but may be empty; then the general text for
    // the code is used.
    std::string text = detail && *detail ? detail : curl_easy_strerror(code);
    return text;
}

} // namespace

Transfer::Outcome CurlTransfer::get(const Request& request) {
    initialiseOnce();
    std::string address = request.address;
    // The loop has no condition of its own: it ends by a return or a throw.
    for (int hopCount = 0;; ++hopCount) {
        std::unique_ptr<CURL, EasyFree> handle(curl_easy_init());
        if (!handle) throw ModelError::network("the transfer could not be set up");
        CURL* h = handle.get();
        Hop hop{request, h};
        char errorText[CURL_ERROR_SIZE] = {0};
        curl_easy_setopt(h, CURLOPT_URL, address.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,file");
        // Left to itself, curl would go to the next host before the host list below is consulted.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, request.inactivityLimit);
        // Gives up only when the rate stays under one byte a second for the whole inactivity
        // limit, so a slow but moving download goes on.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, request.inactivityLimit);
        // Refuses early when the size is announced; `onBody` covers the case where it is not.
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
        // Without this curl never calls the progress function, and cancelling would have no
        // effect.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop);
        curl_easy_setopt(h, CURLOPT_USERAGENT, "Tarvello");
        // Neither a proxy nor the server may keep a stale copy in between.
        struct curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        const CURLcode code = curl_easy_perform(h);
        // curl does not copy the list, so it is freed only after the transfer.
        curl_slist_free_all(headers);

        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        // The flags are tested before the general code check, which would otherwise turn these
        // stops into a network error.
        if (hop.tooLarge || code == CURLE_FILESIZE_EXCEEDED) return {status, true, false};
        if (hop.writeFailed) return {status, false, true};
        if (hop.discarded > maxRedirectBodyBytes)
            throw ModelError::network("the redirect's body was too large");
        if (code == CURLE_ABORTED_BY_CALLBACK) throw ModelError::network("the transfer was cancelled");
        if (code != CURLE_OK) throw ModelError::network(describe(code, errorText));
        auto parsed = TransferAddress::parse(address);
        if (!parsed || parsed->isFile() || !isRedirect(status))
            return {parsed && parsed->isFile() ? 0 : status};

        char* location = nullptr;
        // The string belongs to the handle, so it must be used before this pass ends.
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        if (!location) return {status}; // a redirect status without a place to go is the answer itself
        if (request.redirectHosts.empty()) throw ModelError::network("the server redirected the request");
        // Five redirects are followed and the sixth throws, which makes six requests at most.
        if (hopCount + 1 > maxRedirects) throw ModelError::network("the server redirected too many times");
        auto next = TransferAddress::parse(location);
        if (!next || !next->isHttps())
            throw ModelError::network("the server redirected to an address that is not https");
        if (!request.redirectHosts.count(next->host)) throw ModelError::wrongHost();
        address = next->text;
    }
}

Transfer& Transfer::system() {
    // One shared object is enough, because `get` keeps its transfer state in local variables.
    static CurlTransfer transfer;
    return transfer;
}

} // namespace tarvello
