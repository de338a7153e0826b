/*
 * Ties each file kind to its stored text, its display name, its extensions and the words a user
 * may type for it. One constant table, in the order of the enum, serves the conversions to and
 * from text; two further tables, built at first use, hold extensions and typed words. Sorting a
 * file goes through a reverse map derived from the extension table, so a new extension needs
 * adding in one place. After they are built the tables are only read.
 */
#include "Query/FileKind.h"

#include "Localization/Localization.h"
#include "Support/Text.h"

namespace tarvello::fileKind {

namespace {

struct KindInfo {
    FileKind kind;
    std::string_view raw;
    std::string_view display; // English source text of the display name
};

// Row order must be the enum's declaration order, because info() uses the enum value as the index.
// The raw texts are what the index stores, so a changed one would no longer be found by
// fromRawValue().
constexpr std::array<KindInfo, 13> kInfo{{
    {FileKind::app, "app", "app"},
    {FileKind::folder, "folder", "folder"},
    {FileKind::pdf, "pdf", "PDF"},
    {FileKind::document, "document", "document"},
    {FileKind::spreadsheet, "spreadsheet", "spreadsheet"},
    {FileKind::presentation, "presentation", "presentation"},
    {FileKind::image, "image", "image"},
    {FileKind::audio, "audio", "audio"},
    {FileKind::video, "video", "video"},
    {FileKind::code, "code", "code"},
    {FileKind::text, "text", "text"},
    {FileKind::archive, "archive", "archive"},
    {FileKind::other, "other", "other"},
}};

// No bounds check: the value must be one of the declared kinds. FileKind::pdf has the value 2 and
// so picks the third row.
const KindInfo& info(FileKind kind) {
    return kInfo[static_cast<std::size_t>(kind)];
}

} // namespace

const std::array<FileKind, 13>& allCases() {
    static const std::array<FileKind, 13> cases = [] {
        std::array<FileKind, 13> all{};
        // The result array has its own size of 13, which must grow together with kInfo, or this
        // loop would write past its end.
        for (std::size_t i = 0; i < kInfo.size(); ++i)
            all[i] = kInfo[i].kind;
        return all;
    }();
    return cases;
}

// The view points at a string literal, so it stays valid for the whole run.
std::string_view rawValue(FileKind kind) {
    return info(kind).raw;
}

// A linear scan is enough for thirteen rows. Text that matches no row, such as "PDF" in capitals,
// gives nothing rather than FileKind::other.
std::optional<FileKind> fromRawValue(std::string_view raw) {
    for (const KindInfo& entry : kInfo) {
        if (entry.raw == raw) return entry.kind;
    }
    return std::nullopt;
}

std::string localizedName(FileKind kind) {
    // Translator note: a kind of file, in "You asked for … files". Lower case as an adjective.
    return l10n::tr(info(kind).display);
}

// app, folder and other have no row here, so a look-up with at() or an unchecked find() would fail
// for them; kindFor() settles these three by other means.
const std::map<FileKind, std::set<std::string>>& extensions() {
    // Function-local statics are built once, safely against concurrent first use.
    static const std::map<FileKind, std::set<std::string>> table{
        {FileKind::pdf, {"pdf"}},
        {FileKind::document, {"doc", "docx", "pages", "rtf", "odt", "tex"}},
        {FileKind::spreadsheet, {"xls", "xlsx", "numbers", "csv", "tsv", "ods"}},
        {FileKind::presentation, {"ppt", "pptx", "key", "odp"}},
        {FileKind::image,
         {"png", "jpg", "jpeg", "gif", "heic", "webp", "tif", "tiff", "bmp", "svg", "raw", "cr2", "nef",
          "arw", "dng"}},
        {FileKind::audio, {"mp3", "m4a", "wav", "aac", "flac", "aiff", "ogg"}},
        {FileKind::video, {"mp4", "mov", "m4v", "mkv", "avi", "webm"}},
        {FileKind::code,
         {"swift",  "py",   "js",   "ts",  "tsx", "jsx",    "java", "c",     "h",     "cpp",     "hpp",
          "m",      "mm",   "rs",   "go",  "rb",  "php",    "sh",   "zsh",   "html",  "css",     "json",
          "yaml",   "yml",  "toml", "xml", "sql", "kt",     "mjs",  "cjs",   "mts",   "cts",     "vue",
          "svelte", "scss", "less", "lua", "pl",  "r",      "jl",   "ex",    "exs",   "scala",   "dart",
          "cs",     "fs",   "vb",   "ps1", "bat", "gradle", "kts",  "metal", "plist", "strings", "cmake",
          "mk",     "zig",  "nim",  "clj", "hs",  "ml"}},
        {FileKind::text,
         {"txt", "md", "markdown", "log", "rtfd", "rst", "adoc", "org", "ini", "cfg", "conf", "env"}},
        {FileKind::archive, {"zip", "gz", "tar", "tgz", "dmg", "7z", "rar", "bz2", "xz", "pkg"}},
    };
    return table;
}

// Keys are lower case and matched whole, so callers lower the typed word first. "text" and "other"
// are absent: the query parser accepts them after "kind:" through fromRawValue(), but as plain
// words they stay search terms.
const std::map<std::string, FileKind>& words() {
    static const std::map<std::string, FileKind> table{
        {"pdf", FileKind::pdf},
        {"pdfs", FileKind::pdf},
        {"image", FileKind::image},
        {"images", FileKind::image},
        {"photo", FileKind::image},
        {"photos", FileKind::image},
        {"picture", FileKind::image},
        {"pictures", FileKind::image},
        {"spreadsheet", FileKind::spreadsheet},
        {"spreadsheets", FileKind::spreadsheet},
        {"presentation", FileKind::presentation},
        {"presentations", FileKind::presentation},
        {"slides", FileKind::presentation},
        {"document", FileKind::document},
        {"documents", FileKind::document},
        {"doc", FileKind::document},
        {"docs", FileKind::document},
        {"folder", FileKind::folder},
        {"folders", FileKind::folder},
        {"video", FileKind::video},
        {"videos", FileKind::video},
        {"song", FileKind::audio},
        {"songs", FileKind::audio},
        {"audio", FileKind::audio},
        {"app", FileKind::app},
        {"apps", FileKind::app},
        {"code", FileKind::code},
        {"archive", FileKind::archive},
        {"archives", FileKind::archive},
    };
    return table;
}

// The extension comes without its dot; ".pdf" would match no key and end as other.
FileKind kindFor(std::string_view extension, bool isDirectory) {
    const std::string ext = text::lower(extension);
    // Tested before the directory check, so a directory with the extension "app" counts as an app,
    // while one named "notes.pdf" is still a folder.
    if (ext == "app") return FileKind::app;
    if (isDirectory) return FileKind::folder;
    // A reverse look-up built once from the kind table.
    static const std::map<std::string, FileKind, std::less<>> byExtension = [] {
        std::map<std::string, FileKind, std::less<>> reverse;
        // The map runs in enum order and emplace keeps an existing key, so an extension listed
        // under two kinds would go to the one declared first.
        for (const auto& [kind, exts] : extensions()) {
            for (const std::string& e : exts)
                reverse.emplace(e, kind);
        }
        return reverse;
    }();
    if (auto it = byExtension.find(ext); it != byExtension.end()) return it->second;
    // Also reached by a file without an extension, since no row holds an empty one.
    return FileKind::other;
}

} // namespace tarvello::fileKind
