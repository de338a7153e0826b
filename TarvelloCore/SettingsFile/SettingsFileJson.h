#pragma once
// Inside the settings-file area: the document as parsed JSON, read once by both the refusal
// rules and the records.

#include "SettingsFile/SettingsFile.h"

#include <nlohmann/json_fwd.hpp>

namespace tarvello::SettingsFile {

// The parsed document; throws ReadError (malformed) unless it is a JSON object.
nlohmann::json parseObject(std::string_view bytes);

// The records of a parsed document; throws ReadError (malformed) when a value has the
// wrong type.
FileBody decode(const nlohmann::json& document);

} // namespace tarvello::SettingsFile
