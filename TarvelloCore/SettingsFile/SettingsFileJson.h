#pragma once
// Inside the settings-file area: the document as parsed JSON, read once by both the refusal
// rules and the records.

#include "SettingsFile/SettingsFile.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string_view>
#include <vector>

namespace tarvello::SettingsFile {

// A list of the document read one element at a time, as the parser meets it: `take` is
// handed each element of the top-level key's array and answers whether it took it. An
// element taken is left out of the document (the array is then read as holding the others);
// one not taken stays in it.
struct ListReader {
    std::string_view key;
    std::function<bool(nlohmann::json& element)> take;
};

// The parsed document; throws ReadError (malformed) unless it is a JSON object. The lists of
// `readers` are read as the parser meets them.
nlohmann::json parseObject(std::string_view bytes, const std::vector<ListReader>& readers = {});

// The records of a parsed document; throws ReadError (malformed) when a value has the
// wrong type.
FileBody decode(const nlohmann::json& document);

// One element of the snippets list, or nothing when it is not a snippet.
Lossy<FileSnippet> fileSnippet(const nlohmann::json& element);

} // namespace tarvello::SettingsFile
