#pragma once
// Snippets from a Raycast snippets list: one JSON array of objects with "text", "keyword"
// and "name". They are added to the settings by the snippet rules of the settings import.

#include "SettingsFile/SettingsFile.h"
#include "Support/FileIO.h"

#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvello::RaycastSnippets {

inline constexpr std::string_view fileExtension = "json";
// A larger file is refused without being read.
inline constexpr std::int64_t maxFileBytes = 20'000'000;

struct ReadError : std::runtime_error {
    // cannotRead: the file could not be opened or read, for the reason `failure` holds.
    enum class Kind { notSnippetList, noSnippets, tooManyValues, tooLarge, cannotRead };
    explicit ReadError(Kind kind);
    explicit ReadError(fileio::ReadFailure failure);
    Kind kind;
    fileio::ReadFailure failure;
    std::string message() const { return what(); }
};

// The snippets of a list, in order; a position that is not a snippet is empty. Throws
// ReadError, also when the file cannot be read or is larger than maxFileBytes.
std::vector<SettingsFile::Lossy<SettingsFile::FileSnippet>> snippets(std::string_view bytes);
std::vector<SettingsFile::Lossy<SettingsFile::FileSnippet>> fileSnippets(const std::string& path);

// Those snippets merged into the record's. Throws as above.
SettingsFile::Result readFile(const std::string& path, const TarvelloSettings& settings, RandomSource& random);
// Throws ReadError.
SettingsFile::Result read(std::string_view bytes, const TarvelloSettings& settings, RandomSource& random);

// One element's snippet, or nothing when it is not one.
std::optional<SettingsFile::FileSnippet> snippet(const nlohmann::json& element);

} // namespace tarvello::RaycastSnippets
