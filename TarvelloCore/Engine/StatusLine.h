#pragma once
// The line of the status menu that tells how much is indexed, and the question-search
// status of the settings window: their pieces and their localised list join.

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

// How far question search has come: "%lld documents", "%lld passages" and, with a model
// installed, what the model has matched ("matched with the model" or "%lld passages
// waiting for the model"), joined as a list; then the reason in parentheses when the
// run ended early ("12 documents, 340 passages, and matched with the model (stopped)").
std::string passages(std::int64_t documents, std::int64_t passages,
                     std::optional<std::int64_t> waitingForModel, const std::optional<std::string>& reason);

} // namespace tarvello::StatusLine
