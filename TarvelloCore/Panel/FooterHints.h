#pragma once
// The key hints under the panel's list, for the selected row: a file row names Return, Ctrl and
// Alt with Return, the web search and hiding; any other row only what Return does to it; a hint
// row nothing of its own. Every list ends with the web search (while the query holds text) and
// Escape. The texts are translated into the current language.

#include "Panel/RowKind.h"

#include <string>
#include <vector>

namespace tarvello::FooterHints {

// The hints shown while a row of `kind` is selected, in order.
std::vector<std::string> forKind(RowKind kind, bool canSearchGoogle);

// Every hint text the footer can show, each once.
std::vector<std::string> all();

} // namespace tarvello::FooterHints
