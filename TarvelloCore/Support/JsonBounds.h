#pragma once
// A look at a JSON text before a document is built from it. Building costs far more memory
// than the text (each value some tens of bytes, each nesting level more when written back
// indented), so a stored file is first read once without keeping anything: deeper nesting
// or more values than any real file of ours holds is refused at the point where it shows,
// in a fraction of the time and memory the document would take.

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello::jsonbounds {

// More values (each number, string, Boolean, null, array and object counts one) than any
// settings file, snippet list or history within the program's limits holds.
inline constexpr std::size_t maxElements = 1'000'000;

struct Limits {
    std::size_t maxNesting = 64; // arrays and objects inside each other
    std::size_t maxElements = jsonbounds::maxElements;
    bool refuseDuplicateKeys = false; // a key given twice in one object
    // The most bytes of indentation the document would take written back with two spaces a
    // level and each value on a line of its own: a compact file nested deep grows many times.
    std::size_t maxIndentation = std::numeric_limits<std::size_t>::max();
};

struct Problem {
    enum class Kind { notJson, tooDeep, tooManyElements, duplicateKey, tooMuchIndentation };
    Kind kind = Kind::notJson;
    // For a duplicate key: the key with the keys of the objects around it ("preferences.hotKey").
    std::string key;
    friend bool operator==(const Problem&, const Problem&) = default;
};

// The first problem of the text, or nothing when a document can be built from it within the
// limits. The text must be one JSON value, as a strict parser takes it.
std::optional<Problem> check(std::string_view text, const Limits& limits);

// The counting of check() for a reader of its own, which is handed the values as a parser
// meets them: the values, their indentation and the nesting (not the duplicate keys).
class Tally {
  public:
    explicit Tally(const Limits& limits) : limits_(limits) {}
    // A value met inside `depth` open arrays and objects: the bound it passes, if any.
    std::optional<Problem::Kind> value(std::size_t depth);
    // An array or object opened inside `depth` others: as value(), and the nesting.
    std::optional<Problem::Kind> open(std::size_t depth);

  private:
    Limits limits_;
    std::size_t elements_ = 0;
    std::size_t indentation_ = 0;
};

} // namespace tarvello::jsonbounds
