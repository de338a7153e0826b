#pragma once
// Text from the disk made safe to print on a terminal, one item per line.

#include <string>
#include <string_view>

namespace tarvello::terminaltext {

// `text` with everything a terminal would obey, or that would break the line, written as
// an escape: "\\" for a backslash, "\n", "\r" and "\t", "\xNN" for any other C0 control,
// DEL and every byte that is not part of valid UTF-8, and "\u{NNNN}" for the other
// characters text::lineHazardAt finds (the C1 controls, the Unicode line and paragraph
// separators, and the direction controls that would turn the text around on the screen).
// Everything else is kept as it is.
std::string escaped(std::string_view text);

} // namespace tarvello::terminaltext
