#pragma once
// The line of the status menu that tells how much is indexed: its pieces and their
// localised list join.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvello::StatusLine {

// "%lld items indexed", then "%lld folders the system did not allow" when some folders
// could not be read, then "%lld with meaning vectors" when meaning search is open, joined
// as a list in the current language ("a, b and c").
std::string compose(std::int64_t items, std::size_t unreadableFolders,
                    std::optional<std::int64_t> meaningVectors);

} // namespace tarvello::StatusLine
