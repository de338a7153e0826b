#pragma once
// Addresses the program opens: reading an absolute address as typed, with every
// character that may not stand in an address written as percent-escaped UTF-8, and
// making the file address of a path.

#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

struct WebAddress {
    std::string scheme; // as written ("https", "HTTP", "mailto" …)
    std::string host;   // as it stands in the address; empty when there is none
    std::string text;   // the whole address, escaped where needed

    // An absolute address: a scheme, ":" and the rest. Spaces, quotes, "<", ">", "{", "}",
    // "|", "\", "^", "`", a second "#", a "%" without two hexadecimal digits and every
    // character outside ASCII are percent-escaped (upper-case hexadecimal); a host holding
    // a character that may not stand in a host, or a port that is not a number, does not
    // read. Invalid UTF-8 does not read either.
    static std::optional<WebAddress> parse(std::string_view text);

    // "file://" and the absolute path, percent-escaped where needed ("/a b" →
    // "file:///a%20b"), each byte outside ASCII on its own: a name that is not UTF-8 keeps
    // its bytes ("/bad\xFF" → "file:///bad%FF"). Nothing for a relative path.
    static std::optional<std::string> fileAddress(std::string_view absolutePath);

    // "%" and two upper-case hexadecimal digits for each byte.
    static std::string percentEscaped(unsigned char byte);
};

} // namespace tarvello
