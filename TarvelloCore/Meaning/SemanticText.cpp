/*
 * Builds the short text that stands for a file when its meaning vector is made. The entry point
 * first checks the file kind, then joins the words of the file name with a summary of the content.
 * Prose is summarised by its first characters with white space collapsed; code goes through a line
 * scanner that gathers comments and declared names separately and joins them at the end. Nothing
 * is kept between calls except the constant set of kinds.
 */
#include "Meaning/SemanticText.h"

#include "Support/Paths.h"
#include "Support/Text.h"
#include "Support/Words.h"

#include <array>

namespace tarvello::SemanticText {

namespace {

constexpr std::size_t proseCharacters = 400;
constexpr std::size_t summaryCharacters = 400;
constexpr std::size_t commentCharacters = 300;
constexpr std::size_t codeLines = 120;
constexpr std::size_t namesKept = 8;
constexpr std::size_t namesBeforeEarlyStop = 5;
constexpr std::size_t minimumAddedCharacters = 30;
constexpr std::size_t minimumNameLength = 3;

constexpr std::array<std::string_view, 13> declarationKeywords = {
    "func ",     "def ",    "function ", "class ", "struct ",
    "enum ",     "protocol ", "const ",  "export default async function ",
    "export async function ", "export function ", "export const ", "async function ",
};

constexpr std::array<std::string_view, 12> skippedPrefixes = {
    "import ", "from ", "const {", "using ", "#include", "package ", "#!", "'use strict'",
    "\"use strict\"", "@testable", "export {", "require(",
};

constexpr std::string_view tripleQuote = "\"\"\"";

// The substr call clamps at the end, so a string shorter than the prefix compares unequal instead
// of throwing.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool holds(std::string_view s, std::string_view needle) { return s.find(needle) != std::string_view::npos; }

// Every run of white space (line breaks included) becomes one space.
std::string collapseWhitespace(std::string_view s) {
    std::u32string out;
    bool inRun = false;
    for (char32_t c : text::toUtf32(s)) {
        if (text::isWhitespaceOrNewline(c)) {
            // The space is written at the start of a run, so leading and trailing white space also
            // leave one space each.
            if (!inRun) out.push_back(U' ');
            inRun = true;
        } else {
            out.push_back(c);
            inRun = false;
        }
    }
    return text::fromUtf32(out);
}

bool isCommentTrim(char32_t c) {
    return text::isWhitespace(c) || c == U'/' || c == U'*' || c == U'#' || c == U'-' || c == U'"' || c == U'\'';
}

// Works on code points, so a multi-byte character is never cut in half. If every character is
// dropped, begin meets end and the result is empty.
std::string trimmed(std::string_view s, bool (*drop)(char32_t)) {
    const std::u32string u = text::toUtf32(s);
    std::size_t begin = 0, end = u.size();
    while (begin < end && drop(u[begin]))
        ++begin;
    while (end > begin && drop(u[end - 1]))
        --end;
    return text::fromUtf32(std::u32string_view(u).substr(begin, end - begin));
}

std::string commentText(std::string_view line) { return trimmed(line, isCommentTrim); }

std::string nameWords(std::string_view name) {
    return text::join(words::split(words::spaced(paths::deletingExtension(name))), " ");
}

bool isCodeExtension(std::string_view ext) {
    const auto& code = fileKind::extensions().at(FileKind::code);
    return code.count(text::asciiLower(ext)) > 0;
}

// The lines of the content split at line feeds, empty ones dropped, at most `limit`.
std::vector<std::string_view> firstLines(std::string_view content, std::size_t limit) {
    // The views point into the content, which must outlive them.
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    // Only kept lines count towards the limit, so blank lines do not use it up. When `at` equals
    // the size, the last pass adds nothing and moves `at` past the end, which stops the loop.
    while (at <= content.size() && lines.size() < limit) {
        const std::size_t end = std::min(content.find('\n', at), content.size());
        if (end > at) lines.push_back(content.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

} // namespace

const std::set<FileKind>& embeddableKinds() {
    static const std::set<FileKind> kinds = {FileKind::pdf, FileKind::document, FileKind::text,
                                             FileKind::presentation, FileKind::code};
    return kinds;
}

std::optional<std::string> text(const FileRecord& record, const std::optional<std::string>& content) {
    if (!embeddableKinds().count(record.kind)) return std::nullopt;
    std::string made = make(record.name, content, record.ext);
    if (record.kind == FileKind::code || record.kind == FileKind::text) {
        // Source and text files with little content get no vector.
        if (text::graphemeCount(made) < text::graphemeCount(nameWords(record.name)) + minimumAddedCharacters)
            return std::nullopt;
    }
    return made;
}

std::string make(std::string_view name, const std::optional<std::string>& content, std::string_view ext) {
    std::string words = nameWords(name);
    if (!content || content->empty()) return words;
    const std::string summary = isCodeExtension(ext)
                                    ? codeSummary(*content)
                                    : text::graphemePrefix(collapseWhitespace(*content), proseCharacters);
    if (summary.empty()) return words;
    return words + ". " + summary;
}

std::string codeSummary(std::string_view content) {
    std::vector<std::string> comments;
    std::vector<std::string> names;
    std::size_t commentLength = 0; // of the comment texts joined with single spaces
    bool inBlock = false;
    for (std::string_view raw : firstLines(content, codeLines)) {
        const std::string line = trimmed(raw, text::isWhitespace);
        if (line.empty()) continue;
        auto addComment = [&](std::string comment) {
            // The separator is counted before the push, while `comments` still tells whether this
            // is the first: texts of 10 and 5 characters make 16.
            commentLength += (comments.empty() ? 0 : 1) + text::graphemeCount(comment);
            comments.push_back(std::move(comment));
        };
        if (inBlock) {
            // Either closing mark ends the block, whichever one opened it. The closing line is
            // still kept as comment text.
            if (holds(line, "*/") || holds(line, tripleQuote)) inBlock = false;
            addComment(commentText(line));
        } else if (startsWith(line, "/*") || startsWith(line, tripleQuote)) {
            // Skips the opening mark so that a triple quote is not taken for its own end: for
            // """Doc.""" the rest is Doc.""", which closes on the same line.
            const std::string_view rest = std::string_view(line).substr(std::min<std::size_t>(3, line.size()));
            inBlock = !(holds(rest, "*/") || holds(rest, tripleQuote));
            addComment(commentText(line));
        } else if (startsWith(line, "//") || startsWith(line, "#") || startsWith(line, "--")) {
            if (startsWith(line, "#include") || startsWith(line, "#!")) continue;
            addComment(commentText(line));
        } else {
            bool skipped = false;
            for (std::string_view prefix : skippedPrefixes)
                if (startsWith(line, prefix)) skipped = true;
            if (skipped) continue;
            if (std::optional<std::string> name = declaredName(line)) names.push_back(std::move(*name));
            // Stops once there are over 300 characters of comment and at least six names. The test
            // runs only on code lines, so a long opening comment is read on until code follows.
            if (commentLength > commentCharacters && names.size() > namesBeforeEarlyStop) break;
        }
    }

    std::vector<std::string> nonEmpty;
    // A line made only of comment marks, such as a row of dashes, trims to nothing and would leave
    // a double space in the join.
    for (const std::string& comment : comments)
        if (!comment.empty()) nonEmpty.push_back(comment);
    // Comments are cut to 300 before the names are added, so the final limit of 400 leaves at
    // least 98 characters for names after the ". ".
    std::string summary = text::graphemePrefix(text::join(nonEmpty, " "), commentCharacters);
    std::vector<std::string> spacedNames;
    for (std::size_t i = 0; i < names.size() && i < namesKept; ++i)
        spacedNames.push_back(words::spaced(names[i]));
    const std::string namePart = text::join(spacedNames, " ");
    if (!namePart.empty()) summary += ". " + namePart;
    return text::graphemePrefix(collapseWhitespace(summary), summaryCharacters);
}

std::optional<std::string> declaredName(std::string_view line) {
    // Keywords are tried in list order, not by their place in the line. "class " comes before
    // "enum ", so "enum class Color" gives "Color" and not "class".
    for (std::string_view keyword : declarationKeywords) {
        const std::size_t at = line.find(keyword);
        if (at == std::string_view::npos) continue;
        const std::u32string after = text::toUtf32(line.substr(at + keyword.size()));
        std::size_t length = 0;
        while (length < after.size() && (text::isLetterOrNumber(after[length]) || after[length] == U'_'))
            ++length;
        // A name that is too short lets the search go on: "func go() { struct Point" passes over
        // "go" and gives "Point".
        if (length >= minimumNameLength) return text::fromUtf32(std::u32string_view(after).substr(0, length));
    }
    return std::nullopt;
}

} // namespace tarvello::SemanticText
