#pragma once
// The thirteen kinds into which every indexed file is sorted by its extension.
// The raw text is what the index stores.

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tarvello {

enum class FileKind {
    app,
    folder,
    pdf,
    document,
    spreadsheet,
    presentation,
    image,
    audio,
    video,
    code,
    text,
    archive,
    other,
};

namespace fileKind {

// Every kind in declaration order.
const std::array<FileKind, 13>& allCases();

// The stored text ("app", "folder", "pdf", …).
std::string_view rawValue(FileKind kind);
// The kind whose raw text equals `raw` exactly (case-sensitive).
std::optional<FileKind> fromRawValue(std::string_view raw);

// The display text ("PDF" for pdf, otherwise the raw text), localised.
std::string localizedName(FileKind kind);

// Kind → its extensions (lower case, no dot): the ten rows pdf … archive.
const std::map<FileKind, std::set<std::string>>& extensions();
// Kind word typed by a user (lower case) → kind: the 29 words.
const std::map<std::string, FileKind>& words();

// "app" (any case) → app; else a directory → folder; else the kind holding the
// lower-cased extension; else other.
FileKind kindFor(std::string_view extension, bool isDirectory);

} // namespace fileKind
} // namespace tarvello
