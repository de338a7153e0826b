#pragma once
// Snippets from an Alfred snippets archive: a zip archive holding one JSON document per
// snippet. They are added to the settings by the snippet rules of the settings import.

#include "SettingsFile/SettingsFile.h"
#include "Support/FileIO.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvello::AlfredSnippets {

inline constexpr std::string_view fileExtension = "alfredsnippets";

// The limits of reading an archive. Besides the archive's own size, entry count and
// directory, the content inflated over all entries is capped, so a small hostile archive
// cannot keep the program busy for long.
inline constexpr std::int64_t maxArchiveBytes = 80'000'000;
inline constexpr std::int64_t maxEntries = 20'000; // named in the tooManyEntries message
inline constexpr std::int64_t maxDirectoryBytes = 4'000'000;
inline constexpr std::int64_t maxEntryBytes = 1'000'000;
inline constexpr std::int64_t maxTotalBytes = 50'000'000;

struct ReadError : std::runtime_error {
    // cannotRead: the file could not be opened or read, for the reason `failure` holds.
    enum class Kind { notArchive, tooManyEntries, noSnippets, tooLarge, cannotRead };
    explicit ReadError(Kind kind);
    explicit ReadError(fileio::ReadFailure failure);
    Kind kind;
    fileio::ReadFailure failure;
    std::string message() const { return what(); }
};

// The snippets the archive holds, in file-manager order of the entry names; an entry that
// cannot be read is an empty position, labelled with its name, with why it could not be read
// when that is known (encrypted, too large, another entry of the same name before it, …).
// Throws ReadError.
struct Entries {
    std::vector<SettingsFile::Lossy<SettingsFile::FileSnippet>> snippets;
    std::vector<std::string> names;
    std::vector<std::string> whyUnreadable; // one per name; empty for a snippet or no known reason
};
Entries readEntries(const std::string& path);

// The merge of those snippets into the record's snippets.
SettingsFile::Result merge(const Entries& entries, const TarvelloSettings& settings, RandomSource& random);

// read + merge.
SettingsFile::Result read(const std::string& path, const TarvelloSettings& settings, RandomSource& random);

// One archive entry's snippet, or nothing when it is not one.
std::optional<SettingsFile::FileSnippet> snippet(std::string_view bytes);

} // namespace tarvello::AlfredSnippets
