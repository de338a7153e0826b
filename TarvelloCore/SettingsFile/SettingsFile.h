#pragma once
// The settings file: one JSON document that carries a user's settings from one computer to
// another. Export writes it from the settings record; import replaces or merges it into the
// current record and says what it took and what it left out. Pure: no file is touched here
// (the application chooses, writes and reads the file).

#include "Actions/Snippet.h"
#include "Actions/UserAlias.h"
#include "Actions/WebSearch.h"
#include "Clipboard/ClipPolicy.h"
#include "Keys/HotKeyRules.h"
#include "Settings/TarvelloSettings.h"
#include "Support/Date.h"
#include "Support/SharedList.h"
#include "Support/Uuid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvello {

class PathTest;
class RandomSource;

namespace SettingsFile {

inline constexpr std::string_view format = "tarvello-settings";
inline constexpr std::int64_t version = 1;

// The records the document is read into; every field optional on import.
struct Preferences {
    std::optional<TarvelloSettings::HotKey> hotKey;
    std::optional<TarvelloSettings::HotKey> clipboardHotKey;
    std::optional<bool> indexContents;
    std::optional<bool> indexExternalDrives;
    std::optional<bool> semanticSearch;
    std::optional<bool> questionSearch;
    std::optional<bool> modelAllowsExpensiveNetwork;
    std::optional<bool> showMenuBarIcon;
    std::optional<std::int64_t> resultLimit;
    friend bool operator==(const Preferences&, const Preferences&) = default;
};

struct Folders {
    std::optional<std::vector<std::string>> indexed;
    std::optional<std::vector<std::string>> excluded;
    std::optional<std::vector<std::string>> hiddenResults;
    friend bool operator==(const Folders&, const Folders&) = default;
};

struct FileSnippet {
    std::optional<Uuid> id;
    std::string keyword;
    std::string name;
    std::string text;
    friend bool operator==(const FileSnippet&, const FileSnippet&) = default;
};

struct FileAlias {
    std::optional<Uuid> id;
    std::string keyword;
    std::string target;
    friend bool operator==(const FileAlias&, const FileAlias&) = default;
};

// One element of a list, or nothing when it could not be read: a bad element is set aside
// without failing the document.
template <class Element>
using Lossy = std::optional<Element>;

struct FileBody {
    std::optional<std::string> format;
    std::optional<std::int64_t> version;
    std::optional<std::string> exportedAt;
    std::optional<std::string> appVersion;
    std::optional<Preferences> preferences;
    std::optional<ClipPolicy> clipboard;
    std::optional<Folders> folders;
    std::optional<std::vector<Lossy<FileSnippet>>> snippets;
    std::optional<std::vector<Lossy<FileAlias>>> aliases;
    std::optional<std::vector<Lossy<WebSearch>>> webSearches;
    std::optional<std::vector<std::string>> fallbackKeywords;
};

enum class Mode { replace, merge };

// Why a file is refused as a whole. The messages are in the user's language (a key named in one
// stays as the file writes it).
struct ReadError : std::runtime_error {
    struct WrongFormat {
        std::optional<std::string> found;
        friend bool operator==(const WrongFormat&, const WrongFormat&) = default;
    };
    struct NewerVersion {
        std::int64_t version = 0;
        friend bool operator==(const NewerVersion&, const NewerVersion&) = default;
    };
    struct Malformed {
        std::string key; // the key whose value is wrong ("preferences.hotKey"); empty when not JSON at all
        friend bool operator==(const Malformed&, const Malformed&) = default;
    };
    // More values than any settings file holds (jsonbounds::maxElements).
    struct TooManyValues {
        friend bool operator==(const TooManyValues&, const TooManyValues&) = default;
    };
    // A key given twice in one object, with the keys of the objects around it ("preferences.hotKey").
    struct DuplicateKey {
        std::string key;
        friend bool operator==(const DuplicateKey&, const DuplicateKey&) = default;
    };
    using Kind = std::variant<WrongFormat, NewerVersion, Malformed, TooManyValues, DuplicateKey>;

    explicit ReadError(Kind kind);
    Kind kind;
    std::string message() const { return what(); }
    friend bool operator==(const ReadError& a, const ReadError& b) { return a.kind == b.kind; }
};

// One item of the file that was left out.
struct Skipped {
    struct KeywordTaken {
        std::string by;
        friend bool operator==(const KeywordTaken&, const KeywordTaken&) = default;
    };
    struct Invalid {
        std::string rule;
        friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct HotKeyProblem {
        HotKeyRules::Problem problem;
        friend bool operator==(const HotKeyProblem&, const HotKeyProblem&) = default;
    };
    struct MissingOnThisComputer {
        friend bool operator==(const MissingOnThisComputer&, const MissingOnThisComputer&) = default;
    };
    struct Unreadable {
        std::string why; // such as "it is encrypted"; empty when there is nothing more to say
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    using Reason = std::variant<KeywordTaken, Invalid, HotKeyProblem, MissingOnThisComputer, Unreadable>;

    std::string item;
    Reason reason;

    // One line of the import summary: the item, ": " and why.
    std::string message() const;
    friend bool operator==(const Skipped&, const Skipped&) = default;
};

struct Result {
    TarvelloSettings settings;
    std::vector<std::string> applied; // one label per part taken, in order
    std::vector<Skipped> skipped;     // in the order they arose
    // What an import kept of this computer's clipboard protections although the file
    // asked otherwise; nothing when it asked for nothing weaker.
    std::optional<std::string> keptProtections;
};

// The rule texts of the `Invalid` reasons.
inline constexpr std::string_view snippetRule = "a snippet needs a keyword and text";
inline constexpr std::string_view keywordRule = "the keyword is one word, with no spaces";
inline constexpr std::string_view targetRule = "the target must be an http:// or https:// address or a file path";
inline constexpr std::string_view addressRule = "the address must start with https:// and contain {query}";

// The document's bytes: pretty-printed, keys sorted, "/" never escaped, the time in UTC.
std::string exportSettings(const TarvelloSettings& settings, const std::optional<std::string>& appVersion, Date now);

// Reads the bytes into a FileBody by the reading rules (lossy list elements); throws
// ReadError: Malformed, naming the key, when a value has the wrong type.
FileBody decode(std::string_view bytes);

// Throws the ReadError that read() would throw for the bytes, and changes nothing: so a file
// that will be refused is said to be before the user is asked how to import it.
void check(std::string_view bytes);

// Replaces or merges the file into a copy of `current`. `paths` is the existence test
// (and, for aliases, the program and launcher test); `random` makes identifiers for new
// entries whose own are missing or taken. Throws ReadError and changes nothing then.
Result read(std::string_view bytes, const TarvelloSettings& current, Mode mode, const PathTest& paths,
            RandomSource& random);

// The keyword a snippet is kept under: the one given with spaces and tabs removed at both ends
// (a line break stays part of it, and makes it refused: see keywordControlRule).
std::string snippetKeyword(std::string_view keyword);
// Whether a keyword cannot be typed on one line: it holds a line break (the line and paragraph
// separators U+2028 and U+2029 among them), a NUL or another control character
// (RootPath::holdsControl). Snippet and web-search keywords holding one are refused.
bool keywordBreaksLine(std::string_view keyword);
// The rule of the `Invalid` reason of a snippet whose keyword breaks its line (keywordBreaksLine),
// which no one can type: translated.
std::string keywordControlRule();

struct SnippetMerge {
    SharedList<Snippet> snippets; // shares the chunks of the list merged into that it left as they were
    std::int64_t added = 0;
    std::vector<Skipped> skipped;
};
// The item left out for an unreadable element, by its 0-based position.
using UnreadableItem = std::function<Skipped(std::size_t position)>;
// "Snippet " and the 1-based position, unreadable.
Skipped defaultUnreadableItem(std::size_t position);
SnippetMerge mergeSnippets(const std::vector<Lossy<FileSnippet>>& elements, SharedList<Snippet> into,
                           RandomSource& random,
                           const UnreadableItem& unreadableItem = defaultUnreadableItem);

// The record with the snippets merged in, as a snippet import reports it: one label
// counting the snippets added (none when nothing was added) and the items left out.
Result addSnippets(const std::vector<Lossy<FileSnippet>>& elements, const TarvelloSettings& settings,
                   RandomSource& random, const UnreadableItem& unreadableItem = defaultUnreadableItem);

struct AliasMerge {
    std::vector<UserAlias> aliases;
    std::int64_t added = 0;
    std::vector<Skipped> skipped;
};
AliasMerge mergeAliases(const std::vector<Lossy<FileAlias>>& elements, std::vector<UserAlias> into,
                        const PathTest& paths, RandomSource& random);

// "1 snippet added", "3 snippets added", "2 aliases added", "4 web searches added".
std::string count(std::int64_t n, std::string_view noun);

// Whether a file or folder exists at the path as stored ("~" is the home folder); the
// portable application-folder names exist when a folder they stand for exists here.
bool pathExists(std::string_view path);

} // namespace SettingsFile
} // namespace tarvello
