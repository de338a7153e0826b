/*
 * Turns typed text into an absolute address, and a path into a file address, by checking or
 * escaping one byte at a time. Parsing cuts the text from left to right into scheme, authority,
 * path, query and fragment, and appends each part to the result as soon as it is settled. The
 * scheme, host and port are refused when they hold a wrong character, while the other parts are
 * repaired by escaping. Both ways share the character tests and the escape writer, and keep no
 * state between calls.
 */
#include "Actions/WebAddress.h"

#include "Support/Text.h"

namespace tarvello {
namespace {

// Compares ASCII ranges directly, so the locale plays no part and the bytes of a multi-byte UTF-8
// character are never letters.
bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
    return isAsciiLetter(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelimiter(char c) {
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

// A "%" that starts a valid escape.
bool isEscape(std::string_view text, std::size_t at) {
    // The length test comes first so that a "%" near the end reads nothing past it: "%4" has no
    // third character and is no escape.
    return at + 2 < text.size() && text[at] == '%' && isHexDigit(text[at + 1]) && isHexDigit(text[at + 2]);
}

// Copies `part`, escaping every byte that `allowed` refuses; a valid escape stays as it is.
template <typename Allowed> std::string escaped(std::string_view part, Allowed allowed) {
    std::string out;
    out.reserve(part.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        // Keeping a valid escape whole prevents double escaping: "%20" stays "%20", while the "%"
        // of "5%" becomes "%25".
        if (c == '%' && isEscape(part, i)) {
            out += part.substr(i, 3);
            i += 2;
        } else if (c != '%' && allowed(c)) {
            out += c;
        } else {
            out += WebAddress::percentEscaped(static_cast<unsigned char>(c));
        }
    }
    return out;
}

// "/" is allowed because a path is escaped in one piece; "?" and "#" are not, since bare ones
// would end the path.
bool isPathCharacter(char c) {
    return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '/';
}
bool isQueryCharacter(char c) {
    return isPathCharacter(c) || c == '?';
}
bool isUserInfoCharacter(char c) {
    return isUnreserved(c) || isSubDelimiter(c) || c == ':';
}

// A host: an IP literal in brackets, or a registered name whose characters outside ASCII
// are escaped. Nothing when an ASCII character may not stand in a host.
std::optional<std::string> readHost(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        // A lone "[" fails here too, so at least two characters remain and the length below cannot
        // wrap around.
        if (host.back() != ']') return std::nullopt;
        for (char c : host.substr(1, host.size() - 2))
            if (!(isHexDigit(c) || c == ':' || c == '.' || isUnreserved(c) || isSubDelimiter(c)))
                return std::nullopt;
        return std::string(host);
    }
    for (std::size_t i = 0; i < host.size(); ++i) {
        const auto c = static_cast<unsigned char>(host[i]);
        if (c >= 0x80) continue;
        // Only the "%" is skipped; its two hexadecimal digits then pass as unreserved characters
        // on the next turns.
        if (host[i] == '%' && isEscape(host, i)) continue;
        if (!isUnreserved(host[i]) && !isSubDelimiter(host[i])) return std::nullopt;
    }
    // ASCII was checked above, so this changes only the other bytes: "é" becomes "%C3%A9".
    return escaped(host, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string WebAddress::percentEscaped(unsigned char byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return {'%', digits[byte >> 4], digits[byte & 0x0F]};
}

std::optional<WebAddress> WebAddress::parse(std::string_view text) {
    // The emptiness test must precede front(). Since the first character is a letter, the scan for
    // the colon can start at 1.
    if (text.empty() || !text::isValidUtf8(text) || !isAsciiLetter(text.front())) return std::nullopt;
    std::size_t colon = 1;
    while (colon < text.size() && (isAsciiLetter(text[colon]) || isDigit(text[colon]) || text[colon] == '+' ||
                                   text[colon] == '-' || text[colon] == '.'))
        ++colon;
    if (colon >= text.size() || text[colon] != ':') return std::nullopt;

    WebAddress address;
    address.scheme = std::string(text.substr(0, colon));
    address.text = address.scheme + ":";
    std::string_view rest = text.substr(colon + 1);

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);

        std::string userInfo;
        // The last "@" ends the user information, so in "a@b@host" the host is "host" and the
        // earlier "@" is written as "%40".
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            userInfo = escaped(authority.substr(0, at), isUserInfoCharacter) + "@";
            authority.remove_prefix(at + 1);
        }
        std::string_view port;
        bool hasPort = false;
        const std::size_t portColon = authority.rfind(':');
        // A colon with "]" after it belongs to an IP literal: "[::1]" has no port, whereas
        // "[::1]:80" has port 80.
        if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
            hasPort = true;
            port = authority.substr(portColon + 1);
            authority = authority.substr(0, portColon);
            for (char c : port)
                if (!isDigit(c)) return std::nullopt;
        }
        const auto host = readHost(authority);
        if (!host) return std::nullopt;
        address.host = *host;
        address.text += "//" + userInfo + *host;
        if (hasPort) address.text += ":" + std::string(port);
    }

    // The fragment is cut off before the query is looked for, so the "?" in "a#b?c" stays in the
    // fragment.
    const std::size_t hash = rest.find('#');
    const std::string_view beforeFragment = rest.substr(0, hash);
    const std::size_t question = beforeFragment.find('?');
    address.text += escaped(beforeFragment.substr(0, question), isPathCharacter);
    if (question != std::string_view::npos)
        address.text += "?" + escaped(beforeFragment.substr(question + 1), isQueryCharacter);
    if (hash != std::string_view::npos)
        address.text += "#" + escaped(rest.substr(hash + 1), isQueryCharacter);
    return address;
}

std::optional<std::string> WebAddress::fileAddress(std::string_view absolutePath) {
    // With the leading "/" required, the result has an empty host; otherwise the first folder
    // would be taken for one.
    if (absolutePath.empty() || absolutePath.front() != '/') return std::nullopt;
    std::string out = "file://";
    for (char c : absolutePath) {
        if (isPathCharacter(c))
            out += c;
        else
            out += percentEscaped(static_cast<unsigned char>(c));
    }
    return out;
}

} // namespace tarvello
