#pragma once
// Snippets from a Raycast snippets list: one JSON array of objects with "text", "keyword"
// and "name". They are added to the settings by the snippet rules of the settings import.

#include "SettingsFile/SettingsFile.h"

#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace tarvello::RaycastSnippets {

inline constexpr std::string_view fileExtension = "json";
// A larger file is refused without being read.
inline constexpr std::int64_t maxFileBytes = 20'000'000;

struct ReadError : std::runtime_error {
    enum class Kind { notSnippetList, noSnippets, tooManyValues };
    explicit ReadError(Kind kind);
    Kind kind;
    std::string message() const { return what(); }
};

// The snippets of a list, in order; a position that is not a snippet is empty. Throws
// ReadError, and fileSnippets std::system_error when the file cannot be read.
std::vector<SettingsFile::Lossy<SettingsFile::FileSnippet>> snippets(std::string_view bytes);
std::vector<SettingsFile::Lossy<SettingsFile::FileSnippet>> fileSnippets(const std::string& path);

// Those snippets merged into the record's. Throws as above.
SettingsFile::Result readFile(const std::string& path, const TarvelloSettings& settings, RandomSource& random);
// Throws ReadError.
SettingsFile::Result read(std::string_view bytes, const TarvelloSettings& settings, RandomSource& random);

// One element's snippet, or nothing when it is not one.
std::optional<SettingsFile::FileSnippet> snippet(const nlohmann::json& element);

} // namespace tarvello::RaycastSnippets
