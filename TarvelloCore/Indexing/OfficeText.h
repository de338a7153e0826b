#pragma once
// Text of office documents: Office Open XML and OpenDocument files read from
// their zipped XML parts, and legacy Word files through a converter tool.

#include "Indexing/ZipArchive.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::OfficeText {

// {"docx", "xlsx", "pptx", "odt", "ods", "odp", "doc"}
const std::set<std::string>& extensions();

// The system tools office reading runs. Tests point them elsewhere.
struct Tools {
    // Converts legacy Word files to text on standard output.
    std::string docConverter = "/usr/bin/antiword";
    // Writes one entry of a zip archive to standard output ("-p").
    std::string unzip = "/usr/bin/unzip";
    // Called with the document's path just before a tool is started on it, long after the file
    // was looked at and opened: for tests that change what the path names meanwhile.
    std::function<void(const std::string& path)> beforeTool;
};

constexpr std::int64_t maxPartBytes = 3'000'000;
constexpr double toolTimeout = 5.0;

// The document's plain text, at most `maxChars` characters (grapheme clusters),
// trimmed; nothing for another extension, a file over `maxFileSize`, or no text.
std::optional<std::string> text(const std::string& path, const std::string& ext, std::int64_t maxChars,
                                std::int64_t maxFileSize, std::int64_t size);
std::optional<std::string> text(const std::string& path, const std::string& ext, std::int64_t maxChars,
                                std::int64_t maxFileSize, std::int64_t size, const Tools& tools);

// The zip entries that hold a format's text, in reading order; none for "doc" and others.
std::vector<std::string> parts(const std::string& ext);

// The text of one XML part: line breaks at paragraph, row and break elements,
// tabs as spaces, tags removed, the five entities decoded, blank lines dropped
// and runs of spaces and tabs collapsed.
std::string plainText(std::string_view xml);

// Runs a tool (an absolute path) with LC_ALL=C and returns the first `limit` bytes of
// its standard output, or nothing when it cannot start or writes nothing. It is asked
// to stop once `limit` bytes have arrived or `timeout` seconds have passed. With a
// `document` (a regular file opened for reading, which stays the caller's) the tool gets
// it as its standard input, and reads it as `documentArgument`: the tools are never given
// the document's path, which may name a pipe or another file by the time they open it.
std::optional<std::string> run(const std::string& executable, const std::vector<std::string>& arguments,
                               std::int64_t limit, double timeout, int document = -1);

// The name a tool started by `run` with a document reads that document by.
inline constexpr const char* documentArgument = "/dev/stdin";

// UTF-8 text of the bytes, tolerating a character cut off by up to three bytes at the end.
std::optional<std::string> decode(std::string_view bytes);

// Access to the parts of one zipped office file: through the zip reader, or
// through the unzip tool when the archive uses a form the reader does not support.
// The file is opened once (fileio::openRegularFile); both read what was opened then.
class PartReader {
  public:
    PartReader(std::string path, bool forceUnzip, Tools tools = Tools());
    ~PartReader();
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    // At most `maxPartBytes` bytes of a part; nothing when it is missing or unreadable.
    std::optional<std::string> part(const std::string& name) const;

    const std::string& path() const { return path_; }
    bool hasArchive() const { return archive_.has_value(); }
    bool usesUnzip() const { return useUnzip_; }

  private:
    std::string path_;
    std::optional<ZipArchive> archive_;
    bool useUnzip_ = false;
    int file_ = -1; // what the unzip tool reads, while it may be needed
    Tools tools_;
};

} // namespace tarvello::OfficeText
