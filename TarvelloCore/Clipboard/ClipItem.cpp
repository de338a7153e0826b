#include "Clipboard/ClipItem.h"

#include "Support/Text.h"

#include <string_view>

namespace tarvello {
namespace {

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Characters a host name may hold besides letters and digits (RFC 3986 unreserved,
// sub-delimiters and percent escapes); bytes of 0x80 and above belong to an
// internationalised name.
bool isHostByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isAsciiDigit(c)) return true;
    return std::string_view("-._~%!$&'()*+,;=").find(c) != std::string_view::npos;
}

// An absolute "http" or "https" address with a non-empty host: the authority after "//"
// may carry a user part before "@" and a numeric port after ":". The address holds no
// white space or control characters anywhere.
bool isWebAddress(std::string_view address) {
    std::size_t start = 0;
    if (text::hasPrefixIgnoringAsciiCase(address, "http://"))
        start = 7;
    else if (text::hasPrefixIgnoringAsciiCase(address, "https://"))
        start = 8;
    else
        return false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const auto u = static_cast<unsigned char>(address[i]);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    for (const char32_t c : text::toUtf32(address))
        if (text::isWhitespaceOrNewline(c) || (c >= 0x80 && c <= 0x9F)) return false;

    std::string_view authority = address.substr(start);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') { // an IPv6 literal
        const auto close = host.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        for (char c : host.substr(1, close - 1))
            if (!(isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
                  c == '.'))
                return false;
        std::string_view rest = host.substr(close + 1);
        if (rest.empty()) return true;
        if (rest.front() != ':') return false;
        for (char c : rest.substr(1))
            if (!isAsciiDigit(c)) return false;
        return true;
    }
    if (const auto colon = host.find(':'); colon != std::string_view::npos) {
        for (char c : host.substr(colon + 1))
            if (!isAsciiDigit(c)) return false;
        host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    for (char c : host)
        if (!isHostByte(c)) return false;
    return true;
}

} // namespace

bool ClipItem::isLink() const {
    return isWebAddress(text::trimWhitespaceAndNewlines(text));
}

} // namespace tarvello
