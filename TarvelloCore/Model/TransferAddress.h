#pragma once
// An address the model road fetches, taken apart by libcurl's own address parser,
// so that what is checked is exactly what the transfer will connect to.

#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

struct TransferAddress {
    std::string text;   // the whole address as libcurl normalises it
    std::string scheme; // lower case ("https", "file", …)
    std::string host;   // as written; empty when there is none
    std::string path;   // percent-decoded; "/" when the address has no path

    // Nothing when the text is not an absolute address with a scheme.
    static std::optional<TransferAddress> parse(std::string_view text);

    bool isFile() const { return scheme == "file"; }
    bool isHttps() const { return scheme == "https"; }
    // The last component of the path ("/a/b.zip" → "b.zip"; "/" → "").
    std::string lastPathComponent() const;
};

} // namespace tarvello
