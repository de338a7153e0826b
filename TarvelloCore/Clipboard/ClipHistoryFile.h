#pragma once
// The stored form of the clipboard history: one compact JSON object whose "items" array
// holds the items newest first, each {"id", "text", "date", "sourceBundle"?, "pinned"},
// the id as an upper-case UUID and the date as ISO 8601 in UTC with whole seconds.

#include "Clipboard/ClipItem.h"
#include "Support/JsonBounds.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::ClipHistoryFile {

// Hands the file's bytes for the items in their order to `put`, piece by piece: no text is
// copied whole and the pieces stay small, so writing costs little beyond the items themselves.
// Stops as soon as `put` answers false, and then answers false. "sourceBundle" is written
// only when the item has one; a date loses its fraction of a second, and one before the year
// 0000 or after 9999 in UTC is written as the first or last second of that range, so the file
// reads back. Text that is not valid UTF-8 has its bad bytes replaced by U+FFFD, so one odd
// item never stops the history being saved.
bool write(const std::vector<ClipItem>& items, const std::function<bool(std::string_view)>& put);
// The same bytes as one string.
std::string encode(const std::vector<ClipItem>& items);

// The deepest nesting of arrays and objects read: the file itself nests three deep, the
// rest is left for values of keys the reader does not know.
inline constexpr std::size_t maxNesting = 16;
// The most JSON values read, as for every stored file: far above what a history within its
// limits holds (six per item).
inline constexpr std::size_t maxElements = jsonbounds::maxElements;

// The longest number read, in bytes: the file itself holds none, and a longer one (from a
// damaged or foreign file) would cost the reader far more than its bytes.
inline constexpr std::size_t maxNumberBytes = 4096;

// The bytes encode() spends on one item, the comma that follows it in a list included.
// Worked out without writing the item; the text is looked at once.
std::size_t itemBytes(const ClipItem& item);
// The bytes of a file without items.
std::size_t emptyFileBytes();
// The JSON values the file spends on one item (the item object and the value of each key), and
// on a file without items (the object and the "items" array): what the reader counts against
// maxElements.
std::size_t itemValues(const ClipItem& item);
inline constexpr std::size_t emptyFileValues = 2;

// The items in file order, or nothing when anything is wrong anywhere in the file: not
// JSON, no "items" array, a missing "id", "text", "date" or "pinned", a value of the wrong
// type, an id that is not a UUID, a date in another form (including one with a fraction
// of a second), nesting deeper than maxNesting, more than maxElements values, a number longer
// than maxNumberBytes (found before it is read whole). Unknown keys
// are ignored; "sourceBundle" may be missing or null; a key given twice keeps its last value.
// No document is built: the items are made as the text is read.
std::optional<std::vector<ClipItem>> decode(std::string_view data);
// The same, read from a stream piece by piece (the text is never held whole).
std::optional<std::vector<ClipItem>> read(std::istream& input);

} // namespace tarvello::ClipHistoryFile
