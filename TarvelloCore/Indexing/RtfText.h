#pragma once
// The plain text of an RTF document: groups, control words, Unicode and hex
// escapes in the document's code pages, and destinations that hold no body text
// (font and colour tables, style sheets, document information, pictures, field
// instructions, headers and footers) left out.

#include <optional>
#include <string>
#include <string_view>

namespace tarvello::RtfText {

// Nothing when the data is not RTF (it must begin with "{\rtf"). Paragraph and
// line ends become line feeds, tabs and table cells tabs.
std::optional<std::string> plainText(std::string_view rtf);

} // namespace tarvello::RtfText
