#pragma once
// Which files get a meaning vector and the text embedded for them: the words of the file
// name, then a short summary of the content. Prose is summarised by its start; source code
// by its comments and the names it declares, without its import lines.

#include "Index/FileRecord.h"
#include "Query/FileKind.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tarvello::SemanticText {

// The kinds whose files get a meaning vector: pdf, document, text, presentation, code.
const std::set<FileKind>& embeddableKinds();

// The text to embed for an indexed file and its extracted text; nothing for kinds outside
// the set, and for code and text files whose content adds fewer than 30 characters.
std::optional<std::string> text(const FileRecord& record, const std::optional<std::string>& content);

// The name words, then ". " and the content summary when there is one.
std::string make(std::string_view name, const std::optional<std::string>& content, std::string_view ext);

// The summary of source code (exposed for tests): comment text, then ". " and the first
// declared names.
std::string codeSummary(std::string_view content);

// The name a code line declares after the first declaration keyword that yields one of
// three characters or more.
std::optional<std::string> declaredName(std::string_view line);

} // namespace tarvello::SemanticText
