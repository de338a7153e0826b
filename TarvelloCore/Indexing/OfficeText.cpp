/*
 * Gets searchable text out of office documents. `text` sends "doc" files through an external
 * converter; for the other types it fetches the XML parts named by `parts` through a `PartReader`,
 * which uses the archive reader or, failing that, an unzip tool. Bytes then pass through `decode`,
 * `plainText` for XML, and `finish`, which trims and shortens. The tools receive the opened
 * document as standard input.
 */
#include "Indexing/OfficeText.h"

#include "Platform/ChildProcessLauncher.h"
#include "Support/FileIO.h"
#include "Support/Text.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace tarvello::OfficeText {
namespace {

// Removes every match of "<[^>]+>".
std::string removeTags(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        // A "<" directly before ">" is kept as text, since a tag needs at least one character
        // between them: "a<b>c" becomes "ac", but "a<>c" stays.
        if (c == '<' && i + 1 < s.size() && s[i + 1] != '>') {
            auto close = s.find('>', i + 1);
            if (close == std::string_view::npos) { // no tag can close from here on
                out.append(s.substr(i));
                break;
            }
            i = close + 1;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// The length in bytes of a line break starting at `i`, or 0.
std::size_t lineBreakAt(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    // A carriage return with its line feed is one break of two bytes, not two breaks.
    if (c == '\r') return (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2; // U+0085
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
        return 3; // U+2028, U+2029
    return 0;
}

// One line with its runs of spaces and tabs collapsed and its ends trimmed of them.
std::string collapseSpaces(std::string_view line) {
    std::string out;
    bool pendingSpace = false;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            // A space is owed only once something has been written, and a space still owed at the
            // end is dropped: "  a \t b " becomes "a b".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out.push_back(' ');
        pendingSpace = false;
        out.push_back(c);
    }
    return out;
}

// Keeps the first `maxChars` characters of the trimmed text; nothing when it is empty.
std::optional<std::string> finish(const std::string& collected, std::int64_t maxChars) {
    std::string trimmed = text::trimWhitespaceAndNewlines(collected);
    if (trimmed.empty()) return std::nullopt;
    // A negative limit is raised to 0 first, as the cast would turn it into a huge count.
    return text::graphemePrefix(trimmed, static_cast<std::size_t>(std::max<std::int64_t>(maxChars, 0)));
}

} // namespace

const std::set<std::string>& extensions() {
    static const std::set<std::string> set = {"docx", "xlsx", "pptx", "odt", "ods", "odp", "doc"};
    return set;
}

// "doc" has no parts, though `extensions` lists it, because `text` handles it before asking here.
// Presentations are covered up to their twelfth slide.
std::vector<std::string> parts(const std::string& ext) {
    std::string e = text::asciiLower(ext);
    if (e == "docx") return {"word/document.xml"};
    if (e == "xlsx") return {"xl/sharedStrings.xml"};
    if (e == "pptx") {
        std::vector<std::string> slides;
        for (int i = 1; i <= 12; ++i)
            slides.push_back("ppt/slides/slide" + std::to_string(i) + ".xml");
        return slides;
    }
    if (e == "odt" || e == "ods" || e == "odp") return {"content.xml"};
    return {};
}

// The order of the steps matters. Breaks and tabs are written while the tags that mark them still
// exist. Entities are decoded after the tags are gone, so that "&lt;b&gt;" survives as the text
// "<b>". The ampersand comes last: "&amp;lt;" has to become "&lt;", not "<".
std::string plainText(std::string_view xml) {
    std::string s(xml);
    for (std::string_view marker :
         {"</w:p>", "</a:p>", "</text:p>", "</text:h>", "</si>", "<w:br/>", "<text:line-break/>", "</row>"})
        s = text::replaceAll(s, marker, std::string(marker) + "\n"); // a line feed after each
    // This also matches longer tag names with the same beginning; the extra breaks do no harm, as
    // empty lines are dropped below.
    s = text::replaceAll(s, "<table:table-row", "\n<table:table-row"); // a line feed before each
    s = text::replaceAll(s, "<w:tab/>", " ");
    s = text::replaceAll(s, "<text:tab/>", " ");
    s = removeTags(s);
    s = text::replaceAll(s, "&lt;", "<");
    s = text::replaceAll(s, "&gt;", ">");
    s = text::replaceAll(s, "&quot;", "\"");
    s = text::replaceAll(s, "&apos;", "'");
    s = text::replaceAll(s, "&amp;", "&");

    std::string out;
    std::size_t lineStart = 0;
    // Takes the text from `lineStart` up to `end`. Line feeds are written between kept lines, so
    // the result neither starts nor ends with one.
    auto takeLine = [&](std::size_t end) {
        std::string line = collapseSpaces(std::string_view(s).substr(lineStart, end - lineStart));
        if (line.empty()) return;
        if (!out.empty()) out.push_back('\n');
        out += line;
    };
    for (std::size_t i = 0; i < s.size();) {
        std::size_t br = lineBreakAt(s, i);
        if (br == 0) {
            ++i;
            continue;
        }
        takeLine(i);
        i += br;
        lineStart = i;
    }
    // The text behind the last break has no break of its own to trigger this.
    takeLine(s.size());
    return out;
}

std::optional<std::string> decode(std::string_view bytes) {
    // Output cut at a byte limit can end inside a character. A UTF-8 character has at most four
    // bytes, so at most three can be left over: the bytes 61 C3 lose one and give "a". Damage
    // further inside is not repaired and gives nothing.
    for (std::size_t cut = 0; cut <= 3 && cut < bytes.size(); ++cut) {
        std::string_view candidate = bytes.substr(0, bytes.size() - cut);
        if (text::isValidUtf8(candidate)) return std::string(candidate);
    }
    if (bytes.empty()) return std::string();
    return std::nullopt;
}

// `document` becomes the tool's standard input and remains the caller's to close.
std::optional<std::string> run(const std::string& executable, const std::vector<std::string>& arguments,
                               std::int64_t limit, double timeout, int document) {
    if (executable.empty() || executable[0] != '/') return std::nullopt; // never looked up in PATH
    ChildProcessLauncher::Request request;
    request.tool = executable;
    request.arguments = arguments;
    request.standardInput = document;
    request.environment = ChildProcessLauncher::cLocaleEnvironment();
    request.timeLimit = std::max(timeout, 0.0);
    request.keepBytes = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
    request.stopWhenOutputFull = true; // the rest would be thrown away
    ChildProcessLauncher::Result result = ChildProcessLauncher::system().run(request);
    // Output cut off at `limit` is kept; a launch error or no output at all counts as failure.
    if (result.launchError || result.standardOutput.empty()) return std::nullopt;
    return std::move(result.standardOutput);
}

// Afterwards either `archive_` holds the document, or `useUnzip_` is set and `file_` is open for
// the tool, or the reader has nothing to offer and `part` returns nothing.
PartReader::PartReader(std::string path, bool forceUnzip, Tools tools)
    : path_(std::move(path)), tools_(std::move(tools)) {
    // A pipe that carries the name is never opened, and the tool reads the file opened here.
    file_ = fileio::openRegularFile(path_);
    if (file_ < 0) return;
    if (forceUnzip) {
        useUnzip_ = true;
        return;
    }
    // The archive takes over the descriptor it is given, so it gets a copy and `file_` stays
    // available for the unzip tool. The copy is closed in any program started by exec.
    const int forArchive = ::fcntl(file_, F_DUPFD_CLOEXEC, 0);
    if (forArchive < 0) return;
    auto opened = ZipArchive::open(forArchive, ZipArchive::Limits()); // takes the copy
    if (auto* archive = std::get_if<ZipArchive>(&opened)) {
        archive_.emplace(std::move(*archive));
    } else if (std::get<ZipArchive::Failure>(opened).kind == ZipArchive::Failure::Kind::unsupported) {
        useUnzip_ = true;
    }
    if (!useUnzip_) {
        ::close(file_);
        // Keeps the destructor from closing the descriptor a second time.
        file_ = -1;
    }
}

PartReader::~PartReader() {
    if (file_ >= 0) ::close(file_);
}

std::optional<std::string> PartReader::part(const std::string& name) const {
    if (archive_) return archive_->data(name, maxPartBytes);
    if (!useUnzip_ || file_ < 0) return std::nullopt;
    if (tools_.beforeTool) tools_.beforeTool(path_);
    return run(tools_.unzip, {"-p", documentArgument, name}, maxPartBytes, toolTimeout, file_);
}

std::optional<std::string> text(const std::string& path, const std::string& ext, std::int64_t maxChars,
                                std::int64_t maxFileSize, std::int64_t size) {
    return text(path, ext, maxChars, maxFileSize, size, Tools());
}

std::optional<std::string> text(const std::string& path, const std::string& ext, std::int64_t maxChars,
                                std::int64_t maxFileSize, std::int64_t size, const Tools& tools) {
    std::string e = text::lower(ext);
    // `size` is the caller's figure; the file is not measured here.
    if (!extensions().count(e) || size > maxFileSize) return std::nullopt;

    if (e == "doc") {
        // The converter reads the file opened here, never its path: a pipe that carries the
        // name, now or by the time the converter starts, is never opened.
        const int document = fileio::openRegularFile(path);
        if (document < 0) return std::nullopt;
        if (tools.beforeTool) tools.beforeTool(path);
        // Our converter writes UTF-8 only when told to; LC_ALL=C alone would give Latin-1.
        auto output = run(tools.docConverter, {"-m", "UTF-8.txt", "-w", "0", documentArgument}, 4 * maxChars,
                          toolTimeout, document);
        ::close(document);
        if (!output) return std::nullopt;
        // The converter's output was limited to 4 * maxChars bytes, room for that many code points
        // of the longest UTF-8 form. The last one may be cut, which `decode` mends.
        auto decoded = decode(*output);
        if (!decoded) return std::nullopt;
        return finish(*decoded, maxChars);
    }

    PartReader reader(path, false, tools);
    const bool slides = e == "pptx";
    std::string collected;
    std::size_t characters = 0;
    for (const auto& name : parts(e)) {
        auto bytes = reader.part(name);
        std::optional<std::string> decoded;
        if (bytes && !bytes->empty()) decoded = decode(*bytes);
        if (!decoded) {
            if (slides) break; // slides are numbered without gaps
            continue;
        }
        std::string piece = plainText(*decoded);
        piece.push_back('\n');
        // Each piece follows a line feed, so the character counts of the pieces add up.
        characters += text::graphemeCount(piece);
        collected += piece;
        // Spares reading further parts: with a limit of 10 and pieces of 6 characters the loop
        // ends after the second, at 12, and `finish` cuts the rest.
        if (static_cast<std::int64_t>(characters) >= maxChars) break;
    }
    return finish(collected, maxChars);
}

} // namespace tarvello::OfficeText
