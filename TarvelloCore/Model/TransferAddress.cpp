/*
 * Splits an address with libcurl's URL parser and copies the parts into plain strings, so nothing
 * of the parser's handle outlives parse(). Text that libcurl rejects gives an empty optional.
 */
#include "Model/TransferAddress.h"

#include <curl/curl.h>
#include <memory>

namespace tarvello {
namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// libcurl allocates the returned string, so it is copied and then released with curl_free. A part
// the address lacks gives nothing, and the caller chooses the fallback.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

} // namespace

std::optional<TransferAddress> TransferAddress::parse(std::string_view text) {
    // libcurl reads C strings: an address with a NUL inside is refused rather than cut.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url) return std::nullopt;
    const std::string copy(text);
    // The flag also admits schemes this libcurl cannot transfer, so a successful parse says
    // nothing about whether the scheme is acceptable.
    if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    TransferAddress out;
    auto whole = part(url.get(), CURLUPART_URL);
    auto scheme = part(url.get(), CURLUPART_SCHEME);
    if (!whole || !scheme) return std::nullopt;
    out.text = *whole;
    out.scheme = *scheme;
    for (char& c : out.scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.host = part(url.get(), CURLUPART_HOST).value_or("");
    out.path = part(url.get(), CURLUPART_PATH, CURLU_URLDECODE).value_or("/");
    return out;
}

std::string TransferAddress::lastPathComponent() const {
    std::string_view p(path);
    // Trailing slashes go first: "/a/b/" gives "b", while "/" shrinks to an empty text.
    while (!p.empty() && p.back() == '/')
        p.remove_suffix(1);
    auto slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

} // namespace tarvello
