#pragma once
// The name index saved to a file, so that a process that did not load it (the
// command-line "--find") can search the names at once instead of reading and folding
// every name of the database first.
//
// The running program writes the file (a copy of its loaded name index) soon after the
// names change; readers map it and search it in place. The file names the database it
// was taken from and the highest file id it holds: rows added to the database since have
// higher ids and are read from the database itself. A file of another database, or of one
// whose highest id fell below the file's (its rows were removed, and ids may since have
// been given again), is not used. The file is a cache: a damaged or foreign one is simply
// not used, and the program replaces it at its next write.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarvello {

class NameIndex;

namespace nameindexfile {

// The file's name in the data folder, beside "index.db".
inline constexpr const char* fileName = "index-names.bin";

// Saves the live names of `names` as a copy of the database at `databasePath` (the file
// records which database that is). Written whole beside `path` and renamed over it, mode
// 0600. Returns an error message, or nothing on success.
std::optional<std::string> write(const NameIndex& names, const std::string& path,
                                 const std::string& databasePath);

struct Loaded {
    std::shared_ptr<NameIndex> names; // reading the mapped file in place
    std::int64_t highestID = 0;       // rows with higher ids are not in it (0: none)
};

// The names saved at `path`, when the file is sound and was taken from the database at
// `databasePath` as it is now; nothing otherwise. `highestIDNow` is the highest file id
// the database holds now.
std::optional<Loaded> read(const std::string& path, const std::string& databasePath,
                           std::int64_t highestIDNow);

} // namespace nameindexfile
} // namespace tarvello
